#include "irc/channel_commands.h"

#include <string_view>

#include "gateway/gateway.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "text/bytes.h"
#include "toc/buddies.h"
#include "toc/connection.h"
#include "toc/encoding.h"
#include "toc/flap.h"

namespace {

// The arguments begin one character after "PRIVMSG <channel> :<WORD>", whatever that
// character is: the pattern is "PRIVMSG " (8), the channel, " :" (2) and the word.
std::string arguments(const TGateway& gw, const std::string& line, std::string_view word) {
  const long pattern_length = static_cast<long>(8 + gw.channel_name.size() + 2 + word.size());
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

// The list commands are guarded as a whole: whatever fails in one is dropped, and the
// dispatcher goes on with the next line.
template <class F>
void guarded_command(F&& body) {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace

void channel_help(TGateway& gw, const std::string& /*line*/) {
  send_notice(gw, "To hold a conversation double click on the name and open a query window.");
  send_notice(gw, "Other commands:");
  send_notice(gw, "    ADDBUDDY <buddy1> ... <buddyN> - add a buddy");
  send_notice(gw, "    REMOVEBUDDY <buddy1> ... <buddyN> - remove a buddy");
  send_notice(gw, "    PERMIT <buddy1> ... <buddyN> - add buddy to permit mode");
  send_notice(gw, "    DENY <buddy1> ... <buddyN> - add buddy to deny mode");
  send_notice(gw, "    DISCONNECT - Disconnect from AIM");
}

void channel_connect(TGateway& gw, const std::string& line) {
  // A failed parse is dropped: the user still sees the topic line, and the connection is
  // still opened.
  try {
    std::string args = arguments(gw, line, "CONNECT");
    const wipe_on_exit wipe_args(args);
    const long space = text::pos(" ", args);
    // No space: no screen name, and the whole argument is the password.
    gw.login_name = normalize_name(space > 0 ? text::left(args, space - 1) : std::string());
    std::string password = space > 0 ? text::copy_from(args, space + 1) : args;
    const wipe_on_exit wipe_password(password);
    text::wipe(gw.roasted_password);  // a replaced one is overwritten, not just freed
    gw.roasted_password = roast_password(password, gw.roasting_string);
  } catch (...) {
  }
  auto& toc = *gw.toc_socket;
  // Sent as a plain line: the page's status label and the tray stay as they are.
  send_line(gw, irc_lines::connecting_topic(gw, toc.host(), toc.port()));
  toc.open();  // does nothing while connecting or connected
}

void channel_disconnect(TGateway& gw, const std::string& /*line*/) { toc_teardown(gw); }

void channel_add_buddy(TGateway& gw, const std::string& line) {
  guarded_command([&] {
    const std::string names = arguments(gw, line, "ADDBUDDY");
    send_notice(gw, "Temporarily adding buddy: " + names);
    toc_send_command(gw, "toc_add_buddy " + names);
  });
}

void channel_remove_buddy(TGateway& gw, const std::string& line) {
  guarded_command([&] {
    const std::string names = arguments(gw, line, "REMOVEBUDDY");
    send_notice(gw, "Temporarily removing buddy: \"" + names + "\"");
    // One PART for the whole list, online or not; the table keeps its entry.
    send_buddy_part(gw, names);
    toc_send_command(gw, "toc_remove_buddy " + names);
  });
}

void channel_permit(TGateway& gw, const std::string& line) {
  guarded_command([&] {
    const std::string names = arguments(gw, line, "PERMIT");
    send_notice(gw, "Permitting buddy: " + names);
    toc_send_command(gw, "toc_add_permit " + names);
  });
}

void channel_deny(TGateway& gw, const std::string& line) {
  guarded_command([&] {
    const std::string names = arguments(gw, line, "DENY");
    send_notice(gw, "Denying buddy: " + names);
    toc_send_command(gw, "toc_add_deny " + names);
  });
}
