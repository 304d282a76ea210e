/*
 * The stored configuration is kept as a list of text lines, each a one-letter tag, a space and a
 * value, and is edited in place. Parsing splits the text into lines and writing joins them again,
 * so lines with tags unknown here survive a round trip. Edits report whether anything changed,
 * which lets the caller skip a needless save. Names are compared by buddy_key but stored as given.
 */
#include "toc/stored_config.h"

#include <algorithm>

#include "text/bytes.h"
#include "toc/buddies.h"

namespace {

constexpr std::string_view kDefaultGroup = "Buddies";

bool has_tag(std::string_view line, char tag) {
  // A bare "b " passes, with an empty value; "b" alone does not.
  return line.size() >= 2 && line[0] == tag && line[1] == ' ';
}

std::string value_of(std::string_view line) { return text::drop_first(line, 2); }

std::string line_of(char tag, std::string_view value) {
  std::string line(1, tag);
  line.push_back(' ');
  line.append(value);
  return line;
}

// key must already come from buddy_key, since just the line's side is converted here.
bool names_line(std::string_view line, char tag, const std::string& key) {
  return has_tag(line, tag) && buddy_key(value_of(line)) == key;
}

bool has_name(const stored_config& config, char tag, const std::string& key) {
  return std::any_of(config.lines.begin(), config.lines.end(),
                     [&](const std::string& line) { return names_line(line, tag, key); });
}

// The mode line set to `mode`; a configuration without one gets it as its first line.
bool set_mode(stored_config& config, char mode) {
  for (std::string& line : config.lines) {
    // The first mode line is the one changed, and config_mode reads the first one too, so the two
    // agree.
    if (!has_tag(line, 'm')) continue;
    if (line == line_of('m', std::string(1, mode))) return false;
    line = line_of('m', std::string(1, mode));
    return true;
  }
  config.lines.insert(config.lines.begin(), line_of('m', std::string(1, mode)));
  return true;
}

bool add_to_list(stored_config& config, char tag, char mode, std::string_view name) {
  const std::string key = buddy_key(name);
  // The mode is set even when the name is empty or already listed, so permitting a listed buddy
  // while in deny mode still counts as a change. Names in the opposite list are left alone.
  bool changed = set_mode(config, mode);
  if (!key.empty() && !has_name(config, tag, key)) {
    config.lines.push_back(line_of(tag, name));
    changed = true;
  }
  return changed;
}

}  // namespace

stored_config parse_config(std::string_view text) {
  stored_config config;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // Handles CRLF endings: "g Work\r\n\r\nb erin" becomes the two lines "g Work" and "b erin",
    // the blank one being dropped.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) config.lines.emplace_back(line);
  }
  return config;
}

std::string config_text(const stored_config& config) {
  std::string out;
  // The last line gets a newline too, even if the parsed text had none.
  for (const std::string& line : config.lines) out.append(line).push_back('\n');
  return out;
}

bool config_add_buddy(stored_config& config, std::string_view name) {
  const std::string key = buddy_key(name);
  // A buddy found in any group counts as present, so it is not added a second time.
  if (key.empty() || has_name(config, 'b', key)) return false;
  auto& lines = config.lines;
  auto group = std::find_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return has_tag(line, 'g'); });
  if (group == lines.end()) {
    // With no group to hold the buddy, one is started at the end, directly before its line.
    lines.push_back(line_of('g', kDefaultGroup));
    lines.push_back(line_of('b', name));
    return true;
  }
  // After the group's last buddy: the members keep the order they were added in.
  auto at = group + 1;
  // Given "g A", "b x", "g B", the place starts at index 1, moves to 2 after "b x", and the scan
  // stops at "g B"; the new buddy goes in at 2, still inside the first group.
  for (auto it = at; it != lines.end() && !has_tag(*it, 'g'); ++it)
    if (has_tag(*it, 'b')) at = it + 1;
  lines.insert(at, line_of('b', name));
  return true;
}

bool config_remove_buddy(stored_config& config, std::string_view name) {
  const std::string key = buddy_key(name);
  const auto before = config.lines.size();
  // Removes each matching line, so a buddy listed in several groups leaves them together.
  std::erase_if(config.lines, [&](const std::string& line) { return names_line(line, 'b', key); });
  return config.lines.size() != before;
}

bool config_permit(stored_config& config, std::string_view name) {
  return add_to_list(config, 'p', kPermitSome, name);
}

bool config_deny(stored_config& config, std::string_view name) {
  return add_to_list(config, 'd', kDenySome, name);
}

char config_mode(const stored_config& config) {
  for (const std::string& line : config.lines)
    if (has_tag(line, 'm')) {
      const std::string value = value_of(line);
      // A value that is longer than one character, empty or out of range counts as permit all, the
      // same as having no mode line.
      return value.size() == 1 && value[0] >= kPermitAll && value[0] <= kDenySome ? value[0]
                                                                                  : kPermitAll;
    }
  return kPermitAll;
}

std::vector<config_group> config_groups(const stored_config& config) {
  std::vector<config_group> groups;
  for (const std::string& line : config.lines) {
    if (has_tag(line, 'g')) {
      groups.push_back({value_of(line), {}});
    } else if (has_tag(line, 'b')) {
      // Buddies listed before the first group line are collected in a group with an empty name
      // instead of being lost.
      if (groups.empty()) groups.push_back({});
      groups.back().buddies.push_back(value_of(line));
    }
  }
  return groups;
}

// Values come in file order, repeats included.
std::vector<std::string> config_values(const stored_config& config, char tag) {
  std::vector<std::string> values;
  for (const std::string& line : config.lines)
    if (has_tag(line, tag)) values.push_back(value_of(line));
  return values;
}
