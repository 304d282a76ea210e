#include "irc/toc_glue.h"

#include <string>
#include <string_view>

#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "text/bytes.h"

namespace {

// "/me waves" becomes the CTCP ACTION "waves", as IRC clients show an emote.
std::string as_action_if_me(std::string line) {
  if (!text::has_prefix_upper(line, "/ME")) return line;
  std::string out = "\x01" "ACTION";
  out += text::drop_first(line, 3);
  out += '\x01';
  return out;
}

// One PRIVMSG per line of the message, to the client's nick.
void show_instant_message(irc_state& irc, std::string_view sender, std::string_view text,
                          bool auto_response) {
  std::string body(text);
  body += "\r\n";
  if (auto_response) body.insert(0, "[auto response]: ");
  // Walked by offset, so a long message costs its length.
  const std::string_view lines(body);
  std::size_t at = 0;
  for (;;) {
    const std::size_t cr = lines.find('\r', at);
    if (cr == std::string_view::npos) break;
    const std::string line = as_action_if_me(std::string(lines.substr(at, cr - at)));
    // The CR and the one character after it (the LF of the pair).
    at = cr + 2 < lines.size() ? cr + 2 : lines.size();
    send_line(irc, irc_lines::buddy_message(irc, sender, line));
  }
}

void show_status(irc_state& irc, toc_status status, std::string_view detail) {
  switch (status) {
    case toc_status::connected:
      send_notice(irc, "Connected to: " + std::string(detail));
      break;
    case toc_status::signed_on:
      set_status_topic(irc, irc_lines::connected_status(detail));
      break;
    case toc_status::disconnected:
      set_status_topic(irc, irc_lines::kNotConnectedStatus);
      send_notice(irc, "Disconnected: " + std::string(detail));
      break;
    case toc_status::open_failed:
      // The topic still said "Connecting to ..."; the error's notice came before.
      set_status_topic(irc, irc_lines::kNotConnectedStatus);
      break;
  }
}

}  // namespace

toc_callbacks irc_toc_callbacks(irc_state& irc) {
  irc_state* i = &irc;
  toc_callbacks table;
  table.buddy_signed_on = [i](std::string_view name) { send_buddy_join(*i, name); };
  table.buddy_signed_off = [i](std::string_view name) { send_buddy_part(*i, name); };
  table.buddy_went_away = [i](std::string_view name) {
    send_line(*i, irc_lines::buddy_away(*i, name));
    send_buddy_away_notify(*i, name, true);
  };
  table.buddy_came_back = [i](std::string_view name) {
    send_line(*i, irc_lines::buddy_back(*i, name));
    send_buddy_away_notify(*i, name, false);
  };
  table.im_received = [i](std::string_view sender, std::string_view text, bool auto_response) {
    show_instant_message(*i, sender, text, auto_response);
  };
  // Into the query window the user wrote to: for a client that negotiated, under the nick
  // the user wrote to (the server gives the name normalized) and as the one word about it.
  table.buddy_unavailable = [i](std::string_view name, std::string_view error) {
    if (i->cap_client) {
      send_line(*i, irc_lines::buddy_query_notice(*i, query_name_of(*i, name),
                                                  "User not currently available (user offline?)"));
      return;
    }
    send_notice(*i, error);
    send_line(*i, irc_lines::buddy_not_available(*i, name));
  };
  table.notice = [i](std::string_view text) { send_notice(*i, text); };
  table.status_changed = [i](toc_status status, std::string_view detail) {
    show_status(*i, status, detail);
  };
  return table;
}
