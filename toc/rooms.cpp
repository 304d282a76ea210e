/*
 * Requests to join, leave, talk and invite become TOC commands here, while the room table in
 * toc_state keeps track of what is pending. A join is first checked against rooms, pending joins
 * and invitations, then recorded as pending until the server answers. Leaving just marks the room.
 * When a connection ends, the table is emptied and, after a drop, the room names are set aside;
 * the next sign-on under the same login feeds them back through the ordinary join.
 */
#include "toc/rooms.h"

#include <string>

#include "text/bytes.h"
#include "toc/buddies.h"
#include "toc/commands.h"
#include "toc/encoding.h"
#include "toc/events.h"
#include "toc/flap.h"
#include "toc/toc_state.h"

namespace {

char room_name_byte(char c) { return c == '_' ? ' ' : text::lower_ascii(c); }

}  // namespace

bool same_room_name(std::string_view a, std::string_view b) {
  // The folding maps one byte to one byte, so names of different length can't match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (room_name_byte(a[i]) != room_name_byte(b[i])) return false;
  return true;
}

bool is_own_name(const toc_state& toc, std::string_view screen_name) {
  const std::string key = buddy_key(screen_name);
  // An empty key is refused first; otherwise it would equal the key of an own name that is still
  // empty.
  if (key.empty()) return false;
  return key == buddy_key(toc.aim_name) || key == buddy_key(toc.login_name);
}

// The pointer leads into the vector of rooms: adding or removing a room can leave it dangling, so
// it should not be kept across such a change.
const chat_room* find_room_by_id(const toc_state& toc, std::string_view id) {
  for (const auto& room : toc.chat.rooms)
    if (room.id == id) return &room;
  return nullptr;
}

const chat_room* find_room_by_name(const toc_state& toc, std::string_view name) {
  for (const auto& room : toc.chat.rooms)
    if (same_room_name(room.name, name)) return &room;
  return nullptr;
}

const chat_invitation* find_invitation(const toc_state& toc, std::string_view name) {
  // The latest invitation to the room: its id is the one the server has in mind now.
  for (auto it = toc.chat.invitations.rbegin(); it != toc.chat.invitations.rend(); ++it)
    if (same_room_name(it->name, name)) return &*it;
  return nullptr;
}

join_result join_room(toc_state& toc, std::string_view name) {
  if (!toc.signed_on) return join_result::not_signed_on;
  if (name.empty() || name.size() > kMaxRoomName) return join_result::bad_name;
  if (find_room_by_name(toc, name)) return join_result::already_in;
  auto& chat = toc.chat;
  // A pending join counts as being in, so asking twice before the answer sends one command.
  for (const auto& join : chat.joining)
    if (same_room_name(join.name, name)) return join_result::already_in;
  // Pending joins take up places too: 14 rooms and 2 joins make 16, and the next request is
  // refused.
  if (chat.rooms.size() + chat.joining.size() >= kMaxRooms) return join_result::too_many;

  if (const chat_invitation* invitation = find_invitation(toc, name)) {
    // Name and id are copied out now, because the erase below destroys the invitation this pointer
    // leads to.
    chat_join join{invitation->name, invitation->id};
    // Every invitation to this room is answered by this one accept.
    std::erase_if(chat.invitations,
                  [&](const chat_invitation& i) { return same_room_name(i.name, name); });
    // The command uses the id before the join is moved into the table.
    toc_send_command(toc, "toc_chat_accept " + join.id);
    chat.joining.push_back(std::move(join));
    return join_result::asked;
  }
  // The empty id marks a join by name, as against an accepted invitation.
  chat.joining.push_back({std::string(name), {}});
  toc_send_command(toc, "toc_chat_join " + std::string(kPublicExchange) + " " + toc_quote(name));
  return join_result::asked;
}

bool leave_room(toc_state& toc, std::string_view id) {
  for (auto& room : toc.chat.rooms) {
    if (room.id != id) continue;
    // The room stays in the table and still counts towards kMaxRooms. The mark keeps it from being
    // rejoined if the connection drops before the server confirms.
    room.leaving = true;
    toc_send_command(toc, "toc_chat_leave " + room.id);
    return true;
  }
  return false;
}

std::size_t send_room_message(toc_state& toc, std::string_view id, std::string_view text) {
  return queue_text_commands(toc, "toc_chat_send " + std::string(id) + " ", text, "");
}

std::size_t whisper_in_room(toc_state& toc, std::string_view id, std::string_view screen_name,
                            std::string_view text) {
  const std::string head =
      "toc_chat_whisper " + std::string(id) + " " + normalize_name(screen_name) + " ";
  // The head is passed apart from the text because a long text may be cut into several commands.
  return queue_text_commands(toc, head, text, "");
}

bool invite_to_room(toc_state& toc, std::string_view id, std::string_view screen_name,
                    std::string_view text) {
  const std::string command = "toc_chat_invite " + std::string(id) + " " +
                              toc_quote(escape_html(text)) + " " + normalize_name(screen_name);
  // Measured after escaping and quoting, which can lengthen the text; the extra 1 is the closing
  // NUL. On false nothing has been sent.
  if (command.size() + 1 > kMaxTocCommand) return false;
  toc_send_command(toc, command);
  return true;
}

void empty_room_table(toc_state& toc) {
  auto& chat = toc.chat;
  chat.joining.clear();
  chat.invitations.clear();
  // This reads last_end, so the reason for the end must be recorded before the table is emptied.
  const bool gone_for_good =
      toc.last_end == toc_end::by_user || toc.last_end == toc_end::signed_off;
  if (gone_for_good) {
    chat.rejoin.clear();
    chat.rejoin_login.clear();
  } else if (!chat.rooms.empty()) {
    // Replaced just when there were rooms: an attempt that ends before any room was entered leaves
    // the names from the earlier drop in place.
    chat.rejoin.clear();
    for (const auto& room : chat.rooms)
      if (!room.leaving) chat.rejoin.push_back(room.name);
    chat.rejoin_login = toc.login_name;
  }
  // Taken out one by one, each reported once it is gone: a handler that runs meanwhile finds
  // the table as the user has been told it is.
  while (!chat.rooms.empty()) {
    const std::string name = chat.rooms.front().name;
    chat.rooms.erase(chat.rooms.begin());
    toc_events::report(toc.callbacks.room_left, name, true);
  }
}

void rejoin_rooms(toc_state& toc) {
  auto& chat = toc.chat;
  std::vector<std::string> names = std::move(chat.rejoin);
  // A moved-from vector has no guaranteed content, so it is cleared explicitly. Names and login
  // are used up here even when the login differs and nothing is rejoined.
  chat.rejoin.clear();
  const bool same_login = chat.rejoin_login == toc.login_name;
  chat.rejoin_login.clear();
  if (names.empty() || !same_login) return;
  std::string list;
  for (const auto& name : names) list.append(list.empty() ? "" : ", ").append(name);
  toc_events::notice(toc, "Joining the chat rooms of before again: " + list);
  // Each name passes the usual checks, so signed_on must already be true or no command goes out.
  for (const auto& name : names) join_room(toc, name);
}
