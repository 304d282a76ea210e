#include "irc/toc_glue.h"

#include <string>
#include <string_view>

#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/message_lines.h"
#include "irc/output.h"
#include "irc/room_glue.h"
#include "text/bytes.h"

namespace {

// One PRIVMSG per line of the message, to the client's nick.
void show_instant_message(irc_state& irc, std::string_view sender, std::string_view text,
                          bool auto_response) {
  // A CTCP request from the far side would make today's clients answer it to the buddy as
  // text: for them the marker bytes go, and the request shows as what it is.
  const bool cap_client_here = irc.cap_client && irc.irc_listener->connection_count() == 1;
  std::string body = cap_client_here ? text::remove_all(text, '\x01') : std::string(text);
  if (auto_response) body.insert(0, "[auto response]: ");
  for_each_message_line(body, [&](const std::string& line) {
    send_line(irc, irc_lines::buddy_message(irc, sender, line));
  });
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
  add_room_callbacks(table, irc);
  return table;
}
