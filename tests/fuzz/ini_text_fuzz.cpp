// The INI text rules on any file content: reading never fails, a value written reads back,
// writing it again changes nothing, and every other entry of the file reads as before.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ini_text.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// A name or value the rules carry through unchanged: no line end, no '=', no bracket, no
// quote, no comment mark, no blank at either end.
std::string plain(std::string_view raw, bool allow_empty) {
  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_. -/";
  std::string out;
  for (const char c : raw) out += kAlphabet[static_cast<unsigned char>(c) % kAlphabet.size()];
  while (!out.empty() && out.front() == ' ') out.erase(0, 1);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.empty() && !allow_empty) out = "k";
  return out;
}

std::string lower_trimmed(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\v' || s.front() == '\f'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\v' || s.back() == '\f'))
    s.remove_suffix(1);
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Section and key names as the content spells them, cut the simple way: enough to probe the
// entries that are there, and names that only look like them.
std::pair<std::vector<std::string>, std::vector<std::string>> names_in(std::string_view content) {
  std::vector<std::string> sections{"", "Gatelink"};
  std::vector<std::string> keys{"", "Port"};
  std::size_t start = 0;
  while (start < content.size() && sections.size() < 10 && keys.size() < 10) {
    std::size_t stop = content.find_first_of("\r\n", start);
    if (stop == std::string_view::npos) stop = content.size();
    const std::string_view line = content.substr(start, stop - start);
    const auto open = line.find('[');
    const auto close = line.rfind(']');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open)
      sections.emplace_back(line.substr(open + 1, close - open - 1));
    const auto eq = line.find('=');
    if (eq != std::string_view::npos) keys.emplace_back(line.substr(0, eq));
    start = stop + 1;
  }
  return {sections, keys};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string section = plain(in.take(in.byte() % 12), false);
  const std::string key = plain(in.take(in.byte() % 12), true);
  const std::string value = plain(in.take(in.byte() % 24), true);
  const std::string default_value(in.take(in.byte() % 8));
  const std::string content(in.rest());
  const std::string probe_default = "\x01missing";

  const auto [sections, keys] = names_in(content);
  std::vector<std::string> before;
  for (const auto& s : sections)
    for (const auto& k : keys)
      before.push_back(platform::ini::read_value(content, s, k, probe_default));
  // Reading anything: the default comes back without its trailing blanks when nothing is found.
  (void)platform::ini::read_value(content, section, key, default_value);

  const std::string written = platform::ini::with_value(content, section, key, value);
  const std::string read_back = platform::ini::read_value(written, section, key, probe_default);
  if (read_back != value)
    fuzz::fail("written value reads back as something else",
               "[" + section + "] " + key + "=" + value + "\nread: " + read_back + "\ncontent:\n" +
                   content + "\nwritten:\n" + written);
  if (platform::ini::with_value(written, section, key, value) != written)
    fuzz::fail("writing the same value again changed the file", content);

  std::size_t i = 0;
  for (const auto& s : sections)
    for (const auto& k : keys) {
      const bool same_entry =
          lower_trimmed(s) == lower_trimmed(section) && lower_trimmed(k) == lower_trimmed(key);
      const std::string now = platform::ini::read_value(written, s, k, probe_default);
      if (!same_entry && now != before[i])
        fuzz::fail("another entry changed", "[" + s + "] " + k + ": " + before[i] + " -> " + now +
                                                "\ncontent:\n" + content + "\nwritten:\n" +
                                                written);
      ++i;
    }
  return 0;
}
