// CONFIG:<the stored configuration, one item per line: "g <group>", "b <buddy>", "p ...">
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/bytes.h"
#include "toc/buddies.h"
#include "toc/commands.h"
#include "toc/events.h"
#include "toc/flap.h"
#include "toc/saved_list.h"
#include "toc/server_messages.h"
#include "toc/toc_state.h"

namespace {

// The buddy names of the configuration, spaces taken out, each followed by one space, and one empty name
// more at the end (so the list always ends in two spaces, or is a single space). Each buddy
// goes into the table offline, and messages run once per buddy line. Nothing when the
// connection ended during the parse.
std::optional<std::string> take_in_buddies(toc_state& toc, const std::string& config) {
  const std::uint32_t epoch = toc.toc_epoch;
  std::string names;
  // Walked by offset, line by line: the cost grows with the length of the configuration.
  const std::string_view text(config);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, 2) != "b ") continue;
    line.remove_prefix(2);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string name(line);
    // The list is read a name per word: a formatted name ("Erin Q") goes in as one.
    names.append(text::remove_all(name, ' ')).push_back(' ');
    if (!name.empty()) add_buddy(toc, name, "0", "0", "0", "");
    toc_events::let_run(toc);
    // A teardown meanwhile emptied the table; filling it again would outlive the connection.
    if (toc_events::ended(toc, epoch)) return std::nullopt;
  }
  names.push_back(' ');
  return names;
}

}  // namespace

void toc_on_config(toc_state& toc, const std::string& message) {
  std::string names;
  if (toc.config_loaded) {
    // The table already holds this connection's list.
    names = toc.server_buddies;
  } else {
    const std::string config = text::drop_first(message, 7);  // "CONFIG:"
    auto taken = take_in_buddies(toc, config);
    if (!taken) return;
    names = std::move(*taken);
    toc.server_buddies = names;
    // Kept whole, for the user's changes to be saved into.
    toc.saved_config = parse_config(config);
    toc.saved_config_known = true;
  }
  toc_events::notice(toc, "Adding server buddies: " + names);
  toc.config_loaded = true;
  add_buddies(toc, names);
  apply_saved_permissions(toc);
}
