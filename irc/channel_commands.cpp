#include "irc/channel_commands.h"

#include <string>
#include <string_view>
#include <vector>

#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "text/bytes.h"
#include "toc/buddies.h"
#include "toc/commands.h"
#include "toc/saved_list.h"
#include "toc/toc_state.h"

namespace {

// The arguments begin one character after "PRIVMSG <channel> :<WORD>", whatever that
// character is: the pattern is "PRIVMSG " (8), the channel, " :" (2) and the word.
std::string arguments(const irc_state& irc, const std::string& line, std::string_view word) {
  const long pattern_length = static_cast<long>(8 + irc.channel_name.size() + 2 + word.size());
  return text::copy_from(line, pattern_length + 2);
}

// Overwrites a string holding the plain password however the scope is left.
class wipe_on_exit {
 public:
  explicit wipe_on_exit(std::string& secret) : secret_(secret) {}
  ~wipe_on_exit() { text::wipe(secret_); }
  wipe_on_exit(const wipe_on_exit&) = delete;
  wipe_on_exit& operator=(const wipe_on_exit&) = delete;

 private:
  std::string& secret_;
};

// The names of a list as typed: the words between its spaces. Walked with a position, so a
// long list costs its length once.
std::vector<std::string> name_words(std::string_view names) {
  std::vector<std::string> words;
  const std::string rest = std::string(names) + " ";
  long from = 1;
  for (long space = text::pos(" ", rest, from); space > 0; space = text::pos(" ", rest, from)) {
    std::string word = text::copy(rest, from, space - from);
    from = space + 1;
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

// Told when a change of the lists cannot be saved for its size; the session has it all the same.
constexpr std::string_view kListTooLong =
    "The buddy list is too long to save on the server: this change lasts until you sign off.";

// The notice for a change the server keeps (`told`) or for one that lasts this session only
// (`told_unsaved`): not saved, or no list known yet to save it into.
std::string change_notice(const saved_change& change, std::string_view told,
                          std::string_view told_unsaved) {
  const bool kept =
      change.outcome == saved_outcome::saved || change.outcome == saved_outcome::unchanged;
  return std::string(kept ? told : told_unsaved);
}

// The notice, then the TOC command for the names as typed, then the saved list.
void list_command(irc_state& irc, toc_state& toc, const std::string& line, std::string_view word,
                  std::string_view told, std::string_view told_unsaved, saved_list_op op,
                  void (*command)(toc_state&, std::string_view)) {
  irc.platform->guarded([&] {
    const std::string names = arguments(irc, line, word);
    // The names go into the command unquoted.
    if (!screen_names_only(names)) {
      send_notice(irc, irc_lines::kNotScreenNames);
      return;
    }
    saved_change change = plan_saved_change(toc, op, names);
    send_notice(irc, change_notice(change, told, told_unsaved) + names);
    if (change.outcome == saved_outcome::too_long) send_notice(irc, kListTooLong);
    command(toc, names);
    commit_saved_change(toc, std::move(change));
  });
}

}  // namespace

void channel_help(irc_state& irc, const std::string& /*line*/) {
  send_notice(irc, "To hold a conversation double click on the name and open a query window.");
  send_notice(irc, "Other commands:");
  send_notice(irc, "    ADDBUDDY <buddy1> ... <buddyN> - add a buddy");
  send_notice(irc, "    REMOVEBUDDY <buddy1> ... <buddyN> - remove a buddy");
  send_notice(irc, "    PERMIT <buddy1> ... <buddyN> - add buddy to permit mode");
  send_notice(irc, "    DENY <buddy1> ... <buddyN> - add buddy to deny mode");
  send_notice(irc, "    BUDDIES - show the buddy list saved on the server, and who is online");
  send_notice(irc, "    WARN <buddy> [anon] - warn a user, anonymously with anon");
  send_notice(irc, "    DISCONNECT - Disconnect from AIM");
}

connect_words connect_arguments(const irc_state& irc, const std::string& line) {
  connect_words words;
  words.skipped =
      static_cast<long>(8 + irc.channel_name.size() + 2 + std::string_view("CONNECT").size() + 1);
  std::string args = arguments(irc, line, "CONNECT");
  const wipe_on_exit wipe_args(args);
  const long space = text::pos(" ", args);
  // No space: no screen name, and the whole argument is the password.
  words.name = space > 0 ? text::left(args, space - 1) : std::string();
  words.password = space > 0 ? text::copy_from(args, space + 1) : args;
  return words;
}

std::string connect_line_shown(const irc_state& irc, const std::string& line) {
  connect_words words = connect_arguments(irc, line);
  text::wipe(words.password);
  return text::left(line, words.skipped) + words.name + " ***";
}

void channel_connect(irc_state& irc, toc_state& toc, const std::string& line) {
  if (irc.user_took_the_connection) irc.user_took_the_connection();
  // A failed parse is dropped: the user still sees the topic line, and the connection is
  // still opened.
  bool refused = false;
  irc.platform->guarded([&] {
    connect_words words = connect_arguments(irc, line);
    const wipe_on_exit wipe_password(words.password);
    if (toc_set_login(toc, words.name, words.password)) return;
    refused = true;
    send_notice(irc, words.name.empty()
                         ? std::string(irc_lines::kConnectWithoutName)
                         : "Not signing on: \"" + words.name + "\" is no screen name.");
  });
  if (refused) return;
  // Clients that keep CONNECT among their connect commands send it on every reconnect: the
  // connection in place stays, and the topic, the page and the tray go on showing its state.
  if (toc.signed_on) {
    set_status_topic(irc, irc_lines::connected_status(toc.aim_name));
    send_notice(irc, irc_lines::already_signed_on(toc.aim_name));
    return;
  }
  if (toc.toc_socket->active() || toc.toc_socket->connecting()) {
    set_status_topic(irc,
                     irc_lines::connecting_status(toc.toc_socket->host(), toc.toc_socket->port()));
    send_notice(irc, irc_lines::kAlreadySigningOn);
    return;
  }
  begin_sign_on(irc, toc);
}

void begin_sign_on(irc_state& irc, toc_state& toc) {
  set_status_topic(irc,
                   irc_lines::connecting_status(toc.toc_socket->host(), toc.toc_socket->port()));
  toc_sign_on(toc);
}

void channel_disconnect(irc_state& irc, toc_state& toc, const std::string& /*line*/) {
  if (irc.user_took_the_connection) irc.user_took_the_connection();
  toc_sign_off(toc);
}

void channel_add_buddy(irc_state& irc, toc_state& toc, const std::string& line) {
  list_command(irc, toc, line, "ADDBUDDY",
               "Adding buddy: ", "Temporarily adding buddy: ", saved_list_op::add_buddy,
               add_buddies);
}

void channel_remove_buddy(irc_state& irc, toc_state& toc, const std::string& line) {
  irc.platform->guarded([&] {
    const std::string names = arguments(irc, line, "REMOVEBUDDY");
    if (!screen_names_only(names)) {
      send_notice(irc, irc_lines::kNotScreenNames);
      return;
    }
    saved_change change = plan_saved_change(toc, saved_list_op::remove_buddy, names);
    send_notice(irc, change_notice(change, "Removing buddy: \"", "Temporarily removing buddy: \"") +
                         names + "\"");
    if (change.outcome == saved_outcome::too_long) send_notice(irc, kListTooLong);
    // Each buddy leaves the table, so that NAMES, WHO and WHOIS agree with the channel and a
    // buddy added again joins again; one shown online parts under the nick it was shown with.
    for (const std::string& name : name_words(names)) {
      const int index = find_buddy(toc, name);
      if (index < 0) continue;
      const std::string shown = toc.buddies[static_cast<std::size_t>(index)].screen_name;
      if (forget_buddy(toc, name)) send_buddy_part(irc, shown);
    }
    remove_buddies(toc, names);
    commit_saved_change(toc, std::move(change));
  });
}

void channel_permit(irc_state& irc, toc_state& toc, const std::string& line) {
  list_command(irc, toc, line, "PERMIT",
               "Permitting buddy: ", "Permitting buddy: ", saved_list_op::permit, permit_buddies);
}

void channel_deny(irc_state& irc, toc_state& toc, const std::string& line) {
  list_command(irc, toc, line, "DENY", "Denying buddy: ", "Denying buddy: ", saved_list_op::deny,
               deny_buddies);
}
