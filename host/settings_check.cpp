#include "host/settings_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "gateway/settings.h"
#include "host/host_requests.h"

namespace host {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// As the plug-in reads a number: an optional sign, then decimal digits only.
bool is_number(std::string_view v) {
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) v.remove_prefix(1);
  if (v.empty() || v.size() > 10) return false;
  for (char c : v)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string show(std::string_view text) { return printable(std::string(text).c_str()); }

}  // namespace

std::vector<std::string> check_settings_file(const std::string& path) {
  std::vector<std::string> warnings;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    if (errno != ENOENT)
      warnings.push_back(show(path) + ": cannot be read (" + std::strerror(errno) +
                         "); the defaults apply");
    return warnings;
  }
  std::string content;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    content.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) {
    warnings.push_back(show(path) + ": cannot be read (" + std::strerror(error) +
                       "); the defaults apply");
    return warnings;
  }

  const char* section = nullptr;
  bool in_unknown = false;
  std::size_t at = 0;
  for (int number = 1; at < content.size(); ++number) {
    std::size_t end = content.find_first_of("\r\n", at);
    if (end == std::string::npos) end = content.size();
    const std::string_view line = trim(std::string_view(content).substr(at, end - at));
    at = end;
    if (at < content.size() && content[at] == '\r') {
      ++at;
      if (at < content.size() && content[at] == '\n') ++at;
    } else if (at < content.size()) {
      ++at;
    }
    const std::string where = show(path) + " line " + std::to_string(number) + ": ";
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.find(']') != std::string_view::npos) {
      const std::string_view name = trim(line.substr(1, line.rfind(']') - 1));
      section = nullptr;
      for (const auto& known : settings::kKnownKeys)
        if (same(name, known.section)) section = known.section;
      in_unknown = section == nullptr;
      if (in_unknown) {
        warnings.push_back(where + "unknown section [" + show(name) + "]; its keys are not used");
      }
      continue;
    }
    const std::size_t eq = line.find('=');
    if (in_unknown) continue;
    if (eq == std::string_view::npos) {
      warnings.push_back(where + "no \"=\" in " + show(line) + "; the line is not used");
      continue;
    }
    const std::string_view key = trim(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (!section) {
      warnings.push_back(where + "key " + show(key) + " is outside any section; it is not used");
      continue;
    }
    const settings::known_key* known = nullptr;
    for (const auto& k : settings::kKnownKeys)
      if (same(section, k.section) && same(key, k.key)) known = &k;
    if (!known) {
      warnings.push_back(where + "unknown key " + show(key) + "; it is not used");
    } else if (known->number && !is_number(value)) {
      warnings.push_back(where + "the value of " + known->key + " is not a number; the default " +
                         known->default_value + " applies");
    }
  }
  return warnings;
}

}  // namespace host
