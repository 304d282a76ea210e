// The server's messages about chat rooms:
//   CHAT_JOIN:<room id>:<room name>
//   CHAT_UPDATE_BUDDY:<room id>:<T|F>:<user>:<user>...
//   CHAT_IN:<room id>:<user>:<T|F>:<message, colons and all>
//   CHAT_INVITE:<room name>:<room id>:<sender>:<message>
//   CHAT_LEFT:<room id>
#include <algorithm>
#include <string>
#include <string_view>

#include "text/bytes.h"
#include "text/charset.h"
#include "text/html2text.h"
#include "toc/buddies.h"
#include "toc/events.h"
#include "toc/field_cutter.h"
#include "toc/flap.h"
#include "toc/rooms.h"
#include "toc/server_messages.h"
#include "toc/toc_state.h"

namespace {

// A room id is what goes unquoted into every command about the room: digits only.
bool valid_room_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxRoomId) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

chat_room* room_by_id(toc_state& toc, std::string_view id) {
  for (auto& room : toc.chat.rooms)
    if (room.id == id) return &room;
  return nullptr;
}

std::string plain_text(const toc_state& toc, std::string_view html) {
  return toc.text_in_utf8 ? html_to_utf8_text(html) : html_to_text(html);
}

// The join of ours that a CHAT_JOIN answers: an accept of this id, else a join of this name.
std::ptrdiff_t answered_join(const toc_state& toc, std::string_view id, std::string_view name) {
  const auto& joining = toc.chat.joining;
  for (std::size_t i = 0; i < joining.size(); ++i)
    if (joining[i].id == id) return static_cast<std::ptrdiff_t>(i);
  for (std::size_t i = 0; i < joining.size(); ++i)
    if (joining[i].id.empty() && same_room_name(joining[i].name, name))
      return static_cast<std::ptrdiff_t>(i);
  return -1;
}

void refuse_room(toc_state& toc, std::string_view id, const std::string& why) {
  toc_events::notice(toc, why);
  toc_send_command(toc, "toc_chat_leave " + std::string(id));
}

// Adds one member, unless the room is full or the name too long (which is told).
void add_member(toc_state& toc, chat_room& room, const std::string& name) {
  if (name.size() > kMaxMemberName) {
    if (!room.names_cut)
      toc_events::notice(toc, "Chat room " + room.name + ": a member's screen name of " +
                                  std::to_string(name.size()) + " bytes is longer than " +
                                  std::to_string(kMaxMemberName) + ": not shown.");
    room.names_cut = true;
    return;
  }
  if (room.members.size() >= kMaxRoomMembers) {
    if (!room.members_cut)
      toc_events::notice(toc, "Chat room " + room.name + " has more than " +
                                  std::to_string(kMaxRoomMembers) +
                                  " members: the others are not shown.");
    room.members_cut = true;
    return;
  }
  room.members.push_back(name);
}

bool has_member(const chat_room& room, std::string_view name) {
  const std::string key = buddy_key(name);
  return std::any_of(room.members.begin(), room.members.end(),
                     [&](const std::string& m) { return buddy_key(m) == key; });
}

}  // namespace

void toc_on_chat_join(toc_state& toc, const std::string& message) {
  field_cutter cut(text::drop_first(message, 10));  // "CHAT_JOIN:"
  const std::string id = cut.field();
  const std::string name = cut.rest();
  if (!valid_room_id(id) || name.empty()) return;
  auto& chat = toc.chat;
  const std::ptrdiff_t join = answered_join(toc, id, name);
  // A join by name went to the public exchange; an accepted invitation does not say which.
  const bool by_name = join >= 0 && chat.joining[static_cast<std::size_t>(join)].id.empty();
  if (join >= 0) chat.joining.erase(chat.joining.begin() + join);
  if (find_room_by_id(toc, id)) return;  // in it already
  if (join < 0)
    return refuse_room(
        toc, id,
        "The server put us into the chat room " + name + " without our asking: leaving it.");
  if (name.size() > kMaxRoomName)
    return refuse_room(toc, id,
                       "The chat room's name is longer than " + std::to_string(kMaxRoomName) +
                           " bytes: leaving it.");
  if (chat.rooms.size() >= kMaxRooms)
    return refuse_room(
        toc, id, "In " + std::to_string(kMaxRooms) + " chat rooms already: leaving " + name + ".");
  chat_room room;
  room.id = id;
  room.name = name;
  if (by_name) room.exchange = kPublicExchange;
  chat.rooms.push_back(std::move(room));
  toc_events::report(toc.callbacks.room_joined, toc.chat.rooms.back());
}

void toc_on_chat_update_buddy(toc_state& toc, const std::string& message) {
  field_cutter cut(text::drop_first(message, 18));  // "CHAT_UPDATE_BUDDY:"
  const std::string id = cut.field();
  const std::string flag = cut.field();
  const std::string names = cut.rest() + ":";
  chat_room* room = room_by_id(toc, id);
  if (!room) return;
  const bool came = flag != "F";
  const bool first = !room->members_known;
  room->members_known = true;

  // Walked by offset; every report can run a handler that changes the table, so the room is
  // looked up again after each.
  const std::string_view all(names);
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t colon = all.find(':', at);
    const std::string name(all.substr(at, colon - at));
    at = colon + 1;
    room = room_by_id(toc, id);
    if (!room) return;
    if (name.empty() || is_own_name(toc, name)) continue;
    if (came) {
      if (has_member(*room, name)) continue;
      const std::size_t before = room->members.size();
      add_member(toc, *room, name);
      if (!first && room->members.size() > before)
        toc_events::report(toc.callbacks.room_member_changed, *room, name, true);
    } else {
      const std::string key = buddy_key(name);
      const auto it = std::find_if(room->members.begin(), room->members.end(),
                                   [&](const std::string& m) { return buddy_key(m) == key; });
      if (it == room->members.end()) continue;
      const std::string gone = *it;  // as it was shown
      room->members.erase(it);
      if (!first) toc_events::report(toc.callbacks.room_member_changed, *room, gone, false);
    }
  }
  room = room_by_id(toc, id);
  if (first && room) toc_events::report(toc.callbacks.room_members, *room);
}

void toc_on_chat_in(toc_state& toc, const std::string& message) {
  field_cutter cut(text::drop_first(message, 8));  // "CHAT_IN:"
  const std::string id = cut.field();
  const std::string sender = cut.field();
  const std::string flag = cut.take(1);
  cut.take(1);  // the colon after the flag
  const chat_room* room = find_room_by_id(toc, id);
  if (!room) return;
  const bool whispered = flag == "T";
  // The server hands us our own messages back: the user has them already.
  if (!whispered && is_own_name(toc, sender)) return;
  toc_events::report(toc.callbacks.room_message, *room, sender, plain_text(toc, cut.rest()),
                     whispered);
}

void toc_on_chat_invite(toc_state& toc, const std::string& message) {
  field_cutter cut(text::drop_first(message, 12));  // "CHAT_INVITE:"
  const std::string name = cut.field();
  const std::string id = cut.field();
  const std::string sender = cut.field();
  const std::string text = plain_text(toc, cut.rest());
  if (!valid_room_id(id) || name.empty()) return;
  if (name.size() > kMaxRoomName) {
    toc_events::notice(toc, sender + " invited you to a chat room whose name is longer than " +
                                std::to_string(kMaxRoomName) + " bytes: not taken up.");
    return;
  }
  auto& invitations = toc.chat.invitations;
  std::erase_if(invitations, [&](const chat_invitation& i) { return i.id == id; });
  if (invitations.size() >= kMaxInvitations) {
    toc_events::notice(toc, "More than " + std::to_string(kMaxInvitations) +
                                " invitations: the one from " + invitations.front().sender +
                                " to " + invitations.front().name + " is forgotten.");
    invitations.erase(invitations.begin());
  }
  invitations.push_back({id, name, sender});
  toc_events::report(toc.callbacks.room_invitation, name, sender, text);
}

void toc_on_chat_left(toc_state& toc, const std::string& message) {
  const std::string id = text::drop_first(message, 10);  // "CHAT_LEFT:"
  auto& rooms = toc.chat.rooms;
  const auto it =
      std::find_if(rooms.begin(), rooms.end(), [&](const chat_room& r) { return r.id == id; });
  if (it == rooms.end()) return;
  const std::string name = it->name;
  rooms.erase(it);
  toc_events::report(toc.callbacks.room_left, name, false);
}

void toc_on_chat_refused(toc_state& toc, std::string_view room) {
  auto& joining = toc.chat.joining;
  // The server names the room as it was asked for, or by its id for an accept.
  for (std::size_t i = 0; i < joining.size(); ++i) {
    if (joining[i].id != room && !same_room_name(joining[i].name, room)) continue;
    const std::string name = joining[i].name;
    joining.erase(joining.begin() + static_cast<std::ptrdiff_t>(i));
    toc_events::report(toc.callbacks.room_refused, name, "Chat in " + name + " is unavailable.");
    return;
  }
}
