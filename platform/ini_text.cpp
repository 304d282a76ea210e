#include "platform/ini_text.h"

#include <cstddef>
#include <vector>

namespace platform::ini {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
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

// One line of the content, its end kept apart so that an untouched line goes out as it came in.
struct Line {
  std::string_view body;
  std::string_view end;  // "\r\n", "\n", "\r", or empty for a last line without one
};

std::vector<Line> split_lines(std::string_view content) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t stop = content.find_first_of("\r\n", start);
    if (stop == npos) {
      lines.push_back({content.substr(start), {}});
      break;
    }
    const bool crlf =
        content[stop] == '\r' && stop + 1 < content.size() && content[stop + 1] == '\n';
    const std::size_t end_size = crlf ? 2 : 1;
    lines.push_back({content.substr(start, stop - start), content.substr(stop, end_size)});
    start = stop + end_size;
  }
  return lines;
}

struct Parsed {
  enum class Kind { other, section, entry } kind = Kind::other;
  std::string_view name;   // the section's or the key's, without surrounding blanks
  std::string_view value;  // the entry's, without surrounding blanks
};

Parsed parse(std::string_view body) {
  const std::string_view text = trim(body);
  if (text.empty() || text.front() == ';') return {};
  if (text.front() == '[') {
    const std::size_t close = text.rfind(']');  // never 0: text[0] is the '['
    if (close != npos) return {Parsed::Kind::section, trim(text.substr(1, close - 1)), {}};
    // An unclosed bracket makes no header; the line is read like any other.
  }
  const std::size_t eq = text.find('=');
  if (eq == npos) return {};
  return {Parsed::Kind::entry, trim(text.substr(0, eq)), trim(text.substr(eq + 1))};
}

// Where a key of a section is, or would go.
struct Place {
  std::size_t section = npos;  // the header of the first section of that name
  std::size_t insert = npos;   // the line a new entry goes before: after the last non-blank one
  std::size_t entry = npos;    // the first entry of the key in that section
  std::string_view key;        // the entry's key as the file spells it
  std::string_view value;
};

Place find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Place place;
  std::size_t i = 0;
  while (i < lines.size()) {
    const Parsed line = parse(lines[i].body);
    if (line.kind == Parsed::Kind::section && same_name(line.name, section)) break;
    ++i;
  }
  if (i == lines.size()) return place;
  place.section = i;
  place.insert = i + 1;
  for (std::size_t j = i + 1; j < lines.size(); ++j) {
    const Parsed line = parse(lines[j].body);
    if (line.kind == Parsed::Kind::section) break;
    if (line.kind == Parsed::Kind::entry && same_name(line.name, key)) {
      place.entry = j;
      place.key = line.name;
      place.value = line.value;
      break;
    }
    if (!trim(lines[j].body).empty()) place.insert = j + 1;
  }
  return place;
}

std::string_view unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return v;
}

std::string_view without_trailing_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// New lines follow the file's own line ends; a file without any gets CR LF, as the profile
// functions write it.
std::string_view line_end_of(const std::vector<Line>& lines) {
  if (!lines.empty() && !lines.front().end.empty()) return lines.front().end;
  return "\r\n";
}

}  // namespace

std::string read_value(std::string_view content, std::string_view section, std::string_view key,
                       std::string_view default_value) {
  const Place place = find(split_lines(content), trim(section), trim(key));
  if (place.entry == npos) return std::string(without_trailing_blanks(default_value));
  return std::string(unquote(place.value));
}

std::string with_value(std::string_view content, std::string_view section, std::string_view key,
                       std::string_view value) {
  const std::vector<Line> lines = split_lines(content);
  const std::string_view section_name = trim(section);
  const std::string_view key_name = trim(key);
  const Place place = find(lines, section_name, key_name);
  const std::string_view eol = line_end_of(lines);

  std::string out;
  out.reserve(content.size() + section_name.size() + key_name.size() + value.size() + 8);
  const auto put_entry = [&](std::string_view name) {
    out.append(name);
    out.push_back('=');
    out.append(value);
  };
  // A line that had no end gets one before another line follows it.
  const auto end_line = [&](const Line& line) { out.append(line.end.empty() ? eol : line.end); };

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (i == place.entry) {
      put_entry(place.key);
      out.append(line.end);
      continue;
    }
    out.append(line.body);
    if (place.section != npos && place.entry == npos && i + 1 == place.insert) {
      end_line(line);
      put_entry(key_name);
      out.append(eol);
      continue;
    }
    out.append(line.end);
  }
  if (place.section == npos) {
    if (!lines.empty() && lines.back().end.empty()) out.append(eol);
    out.push_back('[');
    out.append(section_name);
    out.push_back(']');
    out.append(eol);
    put_entry(key_name);
    out.append(eol);
  }
  return out;
}

bool same_name_trimmed(std::string_view a, std::string_view b) {
  return same_name(trim(a), trim(b));
}

}  // namespace platform::ini
