#include "text/bytes.h"

#include <algorithm>

namespace text {

std::string copy(std::string_view s, long index, long count) {
  if (index < 1) index = 1;
  if (count <= 0) return {};
  const auto start = static_cast<std::size_t>(index - 1);
  if (start >= s.size()) return {};
  const auto n = std::min(static_cast<std::size_t>(count), s.size() - start);
  return std::string(s.substr(start, n));
}

std::string copy_from(std::string_view s, long index) {
  if (index < 1) index = 1;
  const auto start = static_cast<std::size_t>(index - 1);
  if (start >= s.size()) return {};
  return std::string(s.substr(start));
}

std::string left(std::string_view s, long count) { return copy(s, 1, count); }

std::string drop_first(std::string_view s, long count) {
  return count <= 0 ? std::string(s) : copy_from(s, count + 1);
}

std::string drop_last(std::string_view s, long count) {
  if (count <= 0) return std::string(s);
  const auto n = static_cast<std::size_t>(count);
  return n >= s.size() ? std::string() : std::string(s.substr(0, s.size() - n));
}

std::string erase(std::string_view s, long index, long count) {
  if (index < 1 || count <= 0) return std::string(s);
  const auto start = static_cast<std::size_t>(index - 1);
  if (start >= s.size()) return std::string(s);
  const auto n = std::min(static_cast<std::size_t>(count), s.size() - start);
  std::string out(s.substr(0, start));
  out.append(s.substr(start + n));
  return out;
}

long pos(std::string_view needle, std::string_view s, long from) {
  if (from < 1) from = 1;
  const auto start = static_cast<std::size_t>(from - 1);
  if (needle.empty() || start >= s.size()) return 0;
  const auto at = s.find(needle, start);
  return at == std::string_view::npos ? 0 : static_cast<long>(at) + 1;
}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = upper_ascii(c);
  return out;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = lower_ascii(c);
  return out;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  return true;
}

long pos_nocase(std::string_view needle, std::string_view s, long from) {
  if (from < 1) from = 1;
  const auto start = static_cast<std::size_t>(from - 1);
  if (needle.empty() || start >= s.size() || needle.size() > s.size()) return 0;
  for (std::size_t i = start; i + needle.size() <= s.size(); ++i)
    if (equal_nocase(s.substr(i, needle.size()), needle)) return static_cast<long>(i) + 1;
  return 0;
}

bool has_prefix_upper(std::string_view line, std::string_view pattern) {
  if (line.size() < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (upper_ascii(line[i]) != pattern[i]) return false;
  return true;
}

std::string remove_all(std::string_view s, char c) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s)
    if (ch != c) out.push_back(ch);
  return out;
}

void wipe(std::string& secret) {
  volatile char* p = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

bool equal_secret(std::string_view given, std::string_view secret) {
  unsigned difference = given.size() == secret.size() ? 0u : 1u;
  for (std::size_t i = 0; i < given.size(); ++i) {
    const char expected = secret.empty() ? '\0' : secret[i % secret.size()];
    difference |= static_cast<unsigned char>(given[i] ^ expected);
  }
  return difference == 0 && !secret.empty();
}

}  // namespace text
