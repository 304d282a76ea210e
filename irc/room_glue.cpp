#include "irc/room_glue.h"

#include <string>

#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/message_lines.h"
#include "irc/output.h"
#include "irc/replies.h"
#include "irc/rooms.h"
#include "text/bytes.h"
#include "toc/rooms.h"

namespace {

void show_member_change(irc_state& irc, const chat_room& room, std::string_view name, bool came) {
  if (!irc_rooms::client_present(irc)) return;
  const std::string channel = irc_rooms::channel_of_room(room.name);
  send_line(irc,
            came ? irc_lines::member_join(name, channel) : irc_lines::member_part(name, channel));
}

// Messages are kept for a client that comes later, as instant messages are.
void show_room_message(irc_state& irc, const chat_room& room, std::string_view sender,
                       std::string_view text, bool whispered) {
  const std::string channel = irc_rooms::channel_of_room(room.name);
  // As for instant messages: a CTCP request from the far side would make today's clients
  // answer it into the room, so for them its marker bytes go.
  const bool cap_client_here = irc.cap_client && irc.irc_listener->connection_count() == 1;
  const std::string body = cap_client_here ? text::remove_all(text, '\x01') : std::string(text);
  for_each_message_line(body, [&](const std::string& line) {
    send_line(irc, whispered ? irc_lines::room_whisper(irc, sender, channel, line)
                             : irc_lines::room_message(sender, channel, line));
  });
}

void show_room_left(irc_state& irc, std::string_view name, bool connection_ended) {
  const std::string channel = irc_rooms::channel_of_room(name);
  if (irc_rooms::client_present(irc))
    send_line(irc,
              irc_lines::client_part_channel(
                  irc, channel,
                  connection_ended ? "The connection to AIM has ended" : "Left the chat room"));
  if (connection_ended) send_notice(irc, irc_lines::room_closed(name, channel));
}

void show_invitation(irc_state& irc, std::string_view name, std::string_view sender,
                     std::string_view text) {
  const std::string channel = irc_rooms::channel_of_room(name);
  send_line(irc, irc_lines::room_invite(irc, sender, channel));
  send_notice(irc, irc_lines::room_invitation(sender, name, channel, text));
}

}  // namespace

void add_room_callbacks(toc_callbacks& table, irc_state& irc) {
  irc_state* i = &irc;
  table.room_joined = [i](const chat_room& room) {
    if (irc_rooms::client_present(*i)) irc_rooms::show_room_entered(*i, room);
  };
  table.room_members = [i](const chat_room& room) {
    if (irc_rooms::client_present(*i)) irc_rooms::show_room_names(*i, room);
  };
  table.room_member_changed = [i](const chat_room& room, std::string_view name, bool came) {
    show_member_change(*i, room, name, came);
  };
  table.room_message = [i](const chat_room& room, std::string_view sender, std::string_view text,
                           bool whispered) {
    show_room_message(*i, room, sender, text, whispered);
  };
  table.room_left = [i](std::string_view name, bool connection_ended) {
    show_room_left(*i, name, connection_ended);
  };
  table.room_invitation = [i](std::string_view name, std::string_view sender,
                              std::string_view text) { show_invitation(*i, name, sender, text); };
  table.room_refused = [i](std::string_view name, std::string_view why) {
    send_numeric(*i, irc_reply::kNoSuchChannel, i->irc_nick,
                 irc_reply::about_channel(irc_rooms::channel_of_room(name), why));
  };
}
