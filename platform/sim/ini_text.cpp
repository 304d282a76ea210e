#include "platform/sim/ini_text.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform::sim::ini_text {
namespace {

struct Line {
  std::string_view body;  // without its line end
  std::string_view end;   // "\r\n", "\n" or empty for a last line without one
};

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back({text.substr(start), {}});
      break;
    }
    std::size_t body_end = (lf > start && text[lf - 1] == '\r') ? lf - 1 : lf;
    lines.push_back({text.substr(start, body_end - start), text.substr(body_end, lf + 1 - body_end)});
    start = lf + 1;
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The section name of a header line, or false when the line is none.
bool section_header(std::string_view trimmed, std::string_view& name) {
  if (trimmed.empty() || trimmed.front() != '[') return false;
  std::string_view inner = trimmed.substr(1);
  const std::size_t close = inner.find(']');
  if (close != std::string_view::npos) inner = inner.substr(0, close);
  name = trim(inner);
  return true;
}

// The key of an entry line, or false when the line is a comment, blank or has no '='.
bool entry_key(std::string_view trimmed, std::string_view& key, std::string_view& value) {
  if (trimmed.empty() || trimmed.front() == ';') return false;
  const std::size_t eq = trimmed.find('=');
  if (eq == std::string_view::npos) return false;
  key = trim(trimmed.substr(0, eq));
  value = trim(trimmed.substr(eq + 1));
  return true;
}

// Index of the first header line of `section`, or lines.size().
std::size_t find_section(const std::vector<Line>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view name;
    if (section_header(trim(lines[i].body), name) && same_name(name, section)) return i;
  }
  return lines.size();
}

}  // namespace

std::string read(const std::string& text, const std::string& section, const std::string& key,
                 const std::string& default_value) {
  const auto lines = split_lines(text);
  for (std::size_t i = find_section(lines, section) + 1; i < lines.size(); ++i) {
    const std::string_view trimmed = trim(lines[i].body);
    std::string_view name, value;
    if (section_header(trimmed, name)) break;
    if (!entry_key(trimmed, name, value) || !same_name(name, key)) continue;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return default_value;
}

std::string write(const std::string& text, const std::string& section, const std::string& key,
                  const std::string& value) {
  const auto lines = split_lines(text);
  const std::string eol =
      text.find("\r\n") != std::string::npos ? "\r\n" : (text.find('\n') != std::string::npos ? "\n" : "\r\n");
  const std::string entry = key + "=" + value;

  const std::size_t header = find_section(lines, section);
  if (header == lines.size()) {
    std::string out = text;
    if (!out.empty() && out.back() != '\n') out += eol;
    out += "[" + section + "]" + eol + entry + eol;
    return out;
  }

  std::size_t replace = lines.size();
  std::string_view replaced_key;  // the file's spelling of the key stays
  std::size_t last_entry = header;
  for (std::size_t i = header + 1; i < lines.size(); ++i) {
    const std::string_view trimmed = trim(lines[i].body);
    std::string_view name, found_value;
    if (section_header(trimmed, name)) break;
    if (!trimmed.empty()) last_entry = i;
    if (entry_key(trimmed, name, found_value) && same_name(name, key)) {
      replace = i;
      replaced_key = name;
      break;
    }
  }

  std::string out;
  out.reserve(text.size() + entry.size() + 2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == replace) {
      out += replaced_key;
      out += '=';
      out += value;
      out += lines[i].end;
      continue;
    }
    out += lines[i].body;
    out += lines[i].end;
    if (replace == lines.size() && i == last_entry) {
      if (lines[i].end.empty()) out += eol;
      out += entry + eol;
    }
  }
  return out;
}

}  // namespace platform::sim::ini_text
