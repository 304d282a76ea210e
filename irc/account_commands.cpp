/*
 * Answers two channel commands with notices to the IRC client. The buddy list joins two sources on
 * the TOC side: the saved configuration gives groups, names and permit/deny lists, and the live
 * buddy table tells who is online. The warning command splits its arguments, checks them and
 * passes the name on to the TOC side. Both bodies run inside the platform's guarded().
 */
#include "irc/account_commands.h"

#include <string>
#include <string_view>
#include <vector>

#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "text/bytes.h"
#include "toc/buddies.h"
#include "toc/commands.h"
#include "toc/stored_config.h"
#include "toc/toc_state.h"

namespace {

// The arguments begin one character after "PRIVMSG <channel> :<WORD>", as for every channel
// command.
std::string arguments(const irc_state& irc, const std::string& line, std::string_view word) {
  // Counts "PRIVMSG ", the channel, " :" and the word. Positions start at 1, so adding 2 steps
  // over the separator: with channel "#aim" and WARN the length is 18, the space is at 19 and the
  // arguments start at 20.
  const long pattern_length = static_cast<long>(8 + irc.channel_name.size() + 2 + word.size());
  return text::copy_from(line, pattern_length + 2);
}

// The longest list of names one notice carries; a longer one goes on in the next.
constexpr std::size_t kNamesPerNotice = 400;

std::string_view mode_text(char mode) {
  switch (mode) {
    case kDenyAll:
      return "deny all (nobody sees you or can message you)";
    case kPermitSome:
      return "permit some (only the permit list sees you)";
    case kDenySome:
      return "deny some (all but the deny list see you)";
    // Any mode without a case of its own is described as permit all.
    default:
      return "permit all (everybody sees you)";
  }
}

void name_list(irc_state& irc, std::string_view label, const std::vector<std::string>& names) {
  if (names.empty()) {
    send_notice(irc, std::string(label) + "(none)");
    return;
  }
  std::string notice(label);
  bool first = true;
  for (const std::string& name : names) {
    // The 2 is for ", ": a notice of 390 characters still takes a name of 8, but one of 9 opens a
    // new notice, which repeats the label. `first` lets a name too long for the limit go out alone
    // instead of sending a bare label before it.
    if (!first && notice.size() + 2 + name.size() > kNamesPerNotice) {
      send_notice(irc, notice);
      notice.assign(label);
      first = true;
    }
    if (!first) notice.append(", ");
    notice.append(name);
    first = false;
  }
  send_notice(irc, notice);
}

// "alice (online)", "bob (online, away)", "carol": as the buddy table has it now.
std::string buddy_entry(const toc_state& toc, const std::string& name) {
  // A negative index means the live table does not have this saved name; it is then listed without
  // a status, like one that is offline.
  const int index = find_buddy(toc, name);
  if (index < 0) return name;
  const buddy_rec& buddy = toc.buddies[static_cast<std::size_t>(index)];
  if (!buddy_online(buddy)) return name;
  return name + (buddy.is_away ? " (online, away)" : " (online)");
}

}  // namespace

void channel_buddies(irc_state& irc, const toc_state& toc, const std::string& /*line*/) {
  irc.platform->guarded([&] {
    if (!toc.saved_config_known) {
      send_notice(irc, "No saved buddy list yet: the server sends it at sign-on.");
      return;
    }
    // Copied out: nothing below refers into the TOC side's state while lines are sent.
    const stored_config config = toc.saved_config;
    send_notice(irc, "Buddy list saved on the server:");
    for (const config_group& group : config_groups(config)) {
      std::size_t online = 0;
      std::vector<std::string> entries;
      for (const std::string& name : group.buddies) {
        entries.push_back(buddy_entry(toc, name));
        // buddy_entry() lengthens the name only for a buddy who is online, so a differing size
        // counts as online. A new suffix for offline buddies would break this count.
        if (entries.back().size() != name.size()) ++online;
      }
      const std::string title = group.name.empty() ? std::string("(no group)") : group.name;
      send_notice(irc, "  " + title + " (" + std::to_string(online) + " of " +
                           std::to_string(entries.size()) + " online):");
      for (const std::string& entry : entries) send_notice(irc, "    " + entry);
    }
    send_notice(irc, "Permit/deny mode: " + std::string(mode_text(config_mode(config))));
    name_list(irc, "Permit list: ", config_values(config, 'p'));
    name_list(irc, "Deny list: ", config_values(config, 'd'));
  });
}

void channel_warn(irc_state& irc, toc_state& toc, const std::string& line) {
  irc.platform->guarded([&] {
    const std::string args = arguments(irc, line, "WARN");
    // pos() counts from 1, and a result above 0 means a space was found: "bob anon" gives 4, the
    // name "bob" and the rest "anon". A leading space leaves the name empty and brings the usage
    // notice.
    const long space = text::pos(" ", args);
    const std::string name = space > 0 ? text::left(args, space - 1) : args;
    const std::string rest = space > 0 ? text::copy_from(args, space + 1) : std::string();
    const bool anonymous = text::equal_nocase(rest, "anon");
    // Anything after the name other than "anon", in either case of letters, is turned down, so a
    // name typed with a space in it gets the usage notice and no warning is sent.
    if (name.empty() || (!rest.empty() && !anonymous)) {
      send_notice(irc, "Usage: WARN <buddy> [anon]");
      return;
    }
    // The name goes into the command unquoted.
    if (!screen_names_only(name)) {
      send_notice(irc, irc_lines::kNotScreenNames);
      return;
    }
    // Sent before the command, so it tells what was asked for, not whether the server accepted it.
    send_notice(irc, "Warning " + name + (anonymous ? " anonymously." : "."));
    warn_user(toc, name, anonymous);
  });
}
