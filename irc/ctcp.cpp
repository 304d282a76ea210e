/*
 * Picks CTCP requests out of texts meant for buddies, then builds the answer from the request word
 * and sends it back to the client, with nothing going out to AIM.
 */
#include "irc/ctcp.h"

#include <string>

#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "platform/platform.h"
#include "text/bytes.h"
#include "text/scramble.h"

bool is_local_ctcp(std::string_view message) {
  // The literal is split because \x01 would otherwise take the A and C of ACTION as further hex
  // digits.
  return !message.empty() && message[0] == '\x01' &&
         !text::has_prefix_upper(message,
                                 "\x01"
                                 "ACTION");
}

void answer_ctcp(irc_state& irc, std::string_view screen_name, std::string_view message) {
  // Between the marker bytes: the request word, then its argument.
  const std::string request = text::remove_all(message, '\x01');
  // Positions count from 1: "PING 42" has its space at 5, giving the word "PING" and the argument
  // "42".
  const long space = text::pos(" ", request);
  const std::string word = text::upper_ascii(space > 0 ? text::left(request, space - 1) : request);
  const std::string argument = space > 0 ? text::copy_from(request, space + 1) : std::string();
  const std::string nick =
      irc_lines::buddy_nick(screen_name) + std::string(irc_lines::kBuddySuffix);
  std::string answer;
  if (word == "VERSION") {
    answer = "VERSION " + irc.gateway_nick + " " + unscramble(irc.hidden_version) +
             ", answering for " + nick + ", who is on AIM";
  } else if (word == "PING") {
    answer = "PING " + argument;  // as sent: the client measures the round trip with it
  } else if (word == "TIME") {
    answer = "TIME " + irc_lines::utc_timestamp(irc.platform->utc_now_ms()) + " (" +
             irc.gateway_nick + ")";
  } else if (word == "CLIENTINFO") {
    // ACTION is listed though no branch handles it: is_local_ctcp lets it through to the buddy.
    answer = "CLIENTINFO ACTION CLIENTINFO PING TIME VERSION";
  } else {
    answer = "ERRMSG " + word + " :not answered: " + nick + " is on AIM, which has no CTCP (" +
             irc.gateway_nick + ")";
  }
  send_line(irc, irc_lines::buddy_notice(irc, screen_name, "\x01" + answer + "\x01"));
}
