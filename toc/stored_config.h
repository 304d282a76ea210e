#pragma once
// The account's configuration as the server keeps it (toc_set_config stores it, CONFIG hands
// it back): one item a line, a tag letter, a space and the value. "m" the permit/deny mode,
// "g" a group (the buddies after it, up to the next "g", are its members), "b" a buddy, "p"
// a permitted and "d" a denied name. Any other line is kept as it came, in its place, so that
// what another client saved there survives a save from here. Pure text, no state.
#include <string>
#include <string_view>
#include <vector>

struct stored_config {
  std::vector<std::string> lines;  // in order, line ends taken off
};

// Permit/deny modes as the configuration writes them.
inline constexpr char kPermitAll = '1';
inline constexpr char kDenyAll = '2';
inline constexpr char kPermitSome = '3';
inline constexpr char kDenySome = '4';

// The lines of a configuration: cut at each line feed, a CR before it dropped, empty lines
// left out.
stored_config parse_config(std::string_view text);
// Every line followed by a line feed.
std::string config_text(const stored_config& config);

// Adds the buddy to the first group, or to a new group "Buddies" at the end when there is
// none. A name already in the configuration (compared as buddy_key compares) is not added
// again: false.
bool config_add_buddy(stored_config& config, std::string_view name);
// Takes every line of this buddy out, from every group: false when there was none.
bool config_remove_buddy(stored_config& config, std::string_view name);
// Puts the name on the permit (deny) list and the mode at permit some (deny some), as the
// server's toc_add_permit (toc_add_deny) does. False when both were so already.
bool config_permit(stored_config& config, std::string_view name);
bool config_deny(stored_config& config, std::string_view name);

// The mode's digit; permit all when the configuration has no mode line.
char config_mode(const stored_config& config);
struct config_group {
  std::string name;  // empty for buddies listed before any group line
  std::vector<std::string> buddies;
};
std::vector<config_group> config_groups(const stored_config& config);
// The values of the lines with this tag, in order.
std::vector<std::string> config_values(const stored_config& config, char tag);
