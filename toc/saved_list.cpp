/*
 * A change to the stored lists is worked out on a copy of the configuration, and the outcome can
 * be shown before anything is sent. Committing then replaces the configuration in toc_state and
 * sends it whole. Separately, the stored permit and deny lists can be handed to the server as live
 * commands, chosen by the configuration's mode.
 */
#include "toc/saved_list.h"

#include <vector>

#include "toc/buddies.h"
#include "toc/commands.h"
#include "toc/encoding.h"
#include "toc/flap.h"
#include "toc/toc_state.h"

namespace {

// The command strings here lack their closing NUL, but it counts towards kMaxTocCommand.
constexpr std::size_t kNul = 1;

// The words are views into names, which must outlive them.
std::vector<std::string_view> words_of(std::string_view names) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < names.size()) {
    std::size_t space = names.find(' ', at);
    if (space == std::string_view::npos) space = names.size();
    // An empty stretch is skipped: in "erin  bob" the second space is found right where the search
    // starts, so no empty word comes of it.
    if (space > at) words.push_back(names.substr(at, space - at));
    at = space + 1;
  }
  return words;
}

bool apply(stored_config& config, saved_list_op op, std::string_view name) {
  switch (op) {
    case saved_list_op::add_buddy:
      return config_add_buddy(config, name);
    case saved_list_op::remove_buddy:
      return config_remove_buddy(config, name);
    case saved_list_op::permit:
      return config_permit(config, name);
    case saved_list_op::deny:
      return config_deny(config, name);
  }
  return false;
}

// The names as the server reads them, one word each ("Erin Q" as erinq); a name with a
// byte that could end a word or start another argument is left out.
std::string as_words(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    const std::string key = buddy_key(name);
    if (key.empty() || !screen_names_only(key)) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(key);
  }
  return out;
}

}  // namespace

// The length is taken after quoting, and nothing is cut to fit: the result is the whole
// configuration or an empty string.
std::string set_config_command(const stored_config& config) {
  std::string command = "toc_set_config " + toc_quote(config_text(config));
  if (command.size() + kNul > kMaxTocCommand) return {};
  return command;
}

saved_change plan_saved_change(const toc_state& toc, saved_list_op op, std::string_view names) {
  saved_change change;
  // The outcome still has its default, not_known, at this point.
  if (!toc.saved_config_known) return change;
  change.next = toc.saved_config;
  bool changed = false;
  const std::vector<std::string_view> words = words_of(names);
  // PERMIT or DENY without names still switches the mode (permit none, deny none).
  if (words.empty() && (op == saved_list_op::permit || op == saved_list_op::deny))
    changed = apply(change.next, op, "");
  // apply stands before the ||, so it runs for each name even after an earlier one made a change;
  // swapped, the remaining names would be skipped.
  for (const std::string_view name : words) changed = apply(change.next, op, name) || changed;
  if (!changed)
    change.outcome = saved_outcome::unchanged;
  else if (set_config_command(change.next).empty())
    change.outcome = saved_outcome::too_long;
  else
    change.outcome = saved_outcome::saved;
  return change;
}

// The planned configuration is a full copy, so it overwrites whatever was changed in
// toc.saved_config after the plan was made. Commit one plan before making the next.
void commit_saved_change(toc_state& toc, saved_change change) {
  if (change.outcome != saved_outcome::saved || !toc.saved_config_known) return;
  toc.saved_config = std::move(change.next);
  toc_send_command(toc, set_config_command(toc.saved_config));
}

void apply_saved_permissions(toc_state& toc) {
  if (!toc.saved_config_known) return;
  switch (config_mode(toc.saved_config)) {
    case kDenyAll:
      // Sent without names, this is the "permit none" that stands for deny all.
      toc_send_command(toc, "toc_add_permit");
      break;
    case kPermitSome:
      permit_buddies(toc, as_words(config_values(toc.saved_config, 'p')));
      break;
    case kDenySome:
      deny_buddies(toc, as_words(config_values(toc.saved_config, 'd')));
      break;
    // Permit all lands here and needs no command.
    default:
      break;
  }
}
