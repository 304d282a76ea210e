#include "irc/rooms.h"

#include <string>
#include <vector>

#include "irc/ctcp.h"
#include "irc/dispatcher.h"
#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "irc/replies.h"
#include "text/bytes.h"
#include "toc/commands.h"
#include "toc/rooms.h"
#include "toc/toc_state.h"

namespace irc_rooms {
namespace {

bool channel_byte(char c) {
  return c != '\0' && c != '\a' && c != '\r' && c != '\n' && c != ',' && c != ':';
}

// The names of a comma-separated list, empty ones left out.
std::vector<std::string> channel_list(std::string_view channels) {
  std::vector<std::string> out;
  for (std::size_t from = 0; from <= channels.size();) {
    std::size_t comma = channels.find(',', from);
    if (comma == std::string_view::npos) comma = channels.size();
    if (comma > from) out.emplace_back(channels.substr(from, comma - from));
    from = comma + 1;
  }
  return out;
}

void numeric(irc_state& irc, std::string_view code, std::string_view text) {
  send_numeric(irc, code, irc.irc_nick, text);
}

// A 353 line holds this many bytes of nicks at most before the next one starts, which keeps
// it well inside the 512 bytes of an IRC line with the prefix in front.
constexpr std::size_t kNamesPerLine = 400;

constexpr std::string_view kInvitationText = "Join me in this chat room.";

void whisper(irc_state& irc, toc_state& toc, const std::string& id, const std::string& rest) {
  const long space = text::pos(" ", rest);
  std::string nick = space > 0 ? text::left(rest, space - 1) : rest;
  const std::string message = space > 0 ? text::copy_from(rest, space + 1) : std::string();
  if (nick.empty() || message.empty()) {
    send_notice(irc, "To whisper in a chat room: /whisper <screen name> <text>");
    return;
  }
  if (const std::optional<std::string> buddy = irc_lines::buddy_of_nick(nick)) nick = *buddy;
  if (!screen_names_only(nick)) {
    send_notice(irc, irc_lines::kNotScreenNames);
    return;
  }
  if (whisper_in_room(toc, id, nick, message) == 0)
    send_notice(irc, irc_lines::message_too_long(characters_of(toc, message)));
}

}  // namespace

std::string channel_of_room(std::string_view room_name) {
  std::string channel = "#";
  channel.reserve(room_name.size() + 1);
  for (char c : room_name)
    if (channel_byte(c)) channel.push_back(c == ' ' ? '_' : c);
  return channel;
}

std::optional<std::string> room_of_channel(const irc_state& irc, std::string_view channel) {
  if (channel.size() < 2 || channel[0] != '#' || text::equal_nocase(channel, irc.channel_name))
    return std::nullopt;
  std::string name(channel.substr(1));
  for (char& c : name)
    if (c == '_') c = ' ';
  return name;
}

const chat_room* room_of(const toc_state& toc, std::string_view channel) {
  for (const auto& room : toc.chat.rooms)
    if (text::equal_nocase(channel_of_room(room.name), channel)) return &room;
  return nullptr;
}

bool client_present(const irc_state& irc) {
  return irc.irc_listener->connection_count() == 1 && !irc.irc_nick.empty();
}

void show_room_entered(irc_state& irc, const chat_room& room) {
  const std::string channel = channel_of_room(room.name);
  send_line(irc, irc_lines::client_join_channel(irc, channel));
  numeric(irc, irc_reply::kTopic,
          irc_reply::channel_topic(channel, irc_lines::room_topic(room.name, room.exchange)));
}

void show_room_names(irc_state& irc, const chat_room& room) {
  const std::string channel = channel_of_room(room.name);
  std::string nicks = irc.irc_nick;
  for (const auto& member : room.members) {
    const std::string nick = irc_reply::buddy_nick_of(member);
    if (nicks.size() + 1 + nick.size() > kNamesPerLine) {
      numeric(irc, irc_reply::kNamesReply, irc_reply::room_names(channel, nicks));
      nicks.clear();
    }
    if (!nicks.empty()) nicks += ' ';
    nicks += nick;
  }
  if (!nicks.empty()) numeric(irc, irc_reply::kNamesReply, irc_reply::room_names(channel, nicks));
  numeric(irc, irc_reply::kEndOfNames, irc_reply::end_of(channel));
}

void show_open_rooms(irc_state& irc, const toc_state& toc) {
  for (const auto& room : toc.chat.rooms) {
    show_room_entered(irc, room);
    if (room.members_known) show_room_names(irc, room);
  }
}

void join_channels(irc_state& irc, toc_state& toc, std::string_view channels) {
  for (const std::string& channel : channel_list(channels)) {
    if (text::equal_nocase(channel, irc.channel_name)) continue;  // joined for good already
    const std::optional<std::string> name = room_of_channel(irc, channel);
    if (!name) {
      numeric(irc, irc_reply::kNoSuchChannel,
              irc_reply::about_channel(channel, "Chat rooms are # channels"));
      continue;
    }
    switch (join_room(toc, *name)) {
      case join_result::asked:
      case join_result::already_in:
        break;
      case join_result::not_signed_on:
        numeric(irc, irc_reply::kUnavailable,
                irc_reply::about_channel(channel,
                                         "Not signed on to AIM: type CONNECT <screen "
                                         "name> <password> in " +
                                             irc.channel_name + " first"));
        break;
      case join_result::too_many:
        numeric(irc, irc_reply::kTooManyChannels,
                irc_reply::about_channel(
                    channel, "You are in " + std::to_string(kMaxRooms) + " chat rooms already"));
        break;
      case join_result::bad_name:
        numeric(irc, irc_reply::kNoSuchChannel,
                irc_reply::about_channel(channel, "A chat room's name has at most " +
                                                      std::to_string(kMaxRoomName) + " bytes"));
        break;
    }
  }
}

void part_rooms(irc_state&, toc_state& toc, std::string_view channels) {
  for (const std::string& channel : channel_list(channels)) {
    const chat_room* room = room_of(toc, channel);
    if (!room) continue;
    const std::string id = room->id;
    leave_room(toc, id);
  }
}

bool say_in_room(irc_state& irc, toc_state& toc, std::string_view channel,
                 const std::string& message) {
  const chat_room* room = room_of(toc, channel);
  if (!room) return false;
  const std::string id = room->id;
  // A CTCP request (VERSION, PING ...) to a room has nobody to answer it, and AIM would show
  // its marker bytes as text: it is not sent. An ACTION is an emote, and goes.
  if (is_local_ctcp(message)) return true;
  irc.platform->guarded([&] {
    if (text::has_prefix_upper(message, "/WHISPER ")) {
      whisper(irc, toc, id, text::drop_first(message, 9));
      return;
    }
    std::string said = message;
    if (text::has_prefix_upper(said,
                               "\x01"
                               "ACTION"))
      said = "/me" + text::drop_first(text::remove_all(said, '\x01'), 6);
    if (send_room_message(toc, id, said) == 0)
      send_notice(irc, irc_lines::message_too_long(characters_of(toc, said)));
  });
  return true;
}

void invite(irc_state& irc, toc_state& toc, std::string_view nick, std::string_view channel) {
  const chat_room* room = room_of(toc, channel);
  if (!room) {
    numeric(irc, irc_reply::kNotOnChannel,
            irc_reply::about_channel(channel, "You're not on that channel"));
    return;
  }
  const std::optional<std::string> buddy = irc_lines::buddy_of_nick(nick);
  if (!buddy) {
    numeric(irc, irc_reply::kNoSuchNick, irc_reply::no_such_target(nick));
    return;
  }
  if (!screen_names_only(*buddy)) {
    send_notice(irc, irc_lines::kNotScreenNames);
    return;
  }
  const std::string id = room->id;
  const std::string shown = channel_of_room(room->name);
  if (invite_to_room(toc, id, *buddy, kInvitationText))
    numeric(irc, irc_reply::kInviting, irc_reply::inviting(nick, shown));
}

bool answer_names(irc_state& irc, const toc_state& toc, std::string_view channel) {
  const chat_room* room = room_of(toc, channel);
  if (!room) return false;
  show_room_names(irc, *room);
  return true;
}

bool answer_who(irc_state& irc, const toc_state& toc, std::string_view channel) {
  const chat_room* room = room_of(toc, channel);
  if (!room) return false;
  const std::string shown = channel_of_room(room->name);
  for (const auto& member : room->members)
    numeric(irc, irc_reply::kWhoReply, irc_reply::who_member(irc, shown, member));
  numeric(irc, irc_reply::kEndOfWho, irc_reply::end_of(shown));
  return true;
}

bool answer_topic(irc_state& irc, const toc_state& toc, std::string_view channel, bool new_topic) {
  const chat_room* room = room_of(toc, channel);
  if (!room) return false;
  const std::string shown = channel_of_room(room->name);
  if (new_topic)
    numeric(irc, irc_reply::kNotChannelOperator,
            irc_reply::about_channel(shown, "You're not channel operator"));
  else
    numeric(irc, irc_reply::kTopic,
            irc_reply::channel_topic(shown, irc_lines::room_topic(room->name, room->exchange)));
  return true;
}

bool answer_mode(irc_state& irc, const toc_state& toc, std::string_view channel,
                 std::size_t more_params, std::string_view first_param) {
  const chat_room* room = room_of(toc, channel);
  if (!room) return false;
  const std::string shown = channel_of_room(room->name);
  if (more_params == 0)
    numeric(irc, irc_reply::kChannelModeIs, irc_reply::channel_modes_of(shown));
  else if (more_params == 1 && (first_param == "b" || first_param == "+b"))
    numeric(irc, irc_reply::kEndOfBanList, irc_reply::end_of(shown));
  else
    numeric(irc, irc_reply::kNotChannelOperator,
            irc_reply::about_channel(shown, "You're not channel operator"));
  return true;
}

namespace {

void list_entry(irc_state& irc, const chat_room& room) {
  // The client is a member too.
  numeric(irc, irc_reply::kList,
          irc_reply::channel_list_entry(channel_of_room(room.name), room.members.size() + 1,
                                        irc_lines::room_topic(room.name, room.exchange)));
}

}  // namespace

void list_rooms(irc_state& irc, const toc_state& toc) {
  for (const auto& room : toc.chat.rooms) list_entry(irc, room);
}

void list_room(irc_state& irc, const toc_state& toc, std::string_view channel) {
  if (const chat_room* room = room_of(toc, channel)) list_entry(irc, *room);
}

}  // namespace irc_rooms
