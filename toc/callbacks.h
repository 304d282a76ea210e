#pragma once
// How the TOC side tells the rest of the program what happened on the connection: one table
// of callbacks, filled in by whoever shows it to the user. Every text is the server's or the
// user's as it stands; nothing here knows how the user's client will show it.
#include <functional>
#include <string_view>

struct chat_room;

enum class toc_status {
  connected,     // the socket is up; detail: the server's host name
  signed_on,     // the buddy list is complete; detail: the screen name the server gave us
  disconnected,  // the connection has ended; detail: the server's host name
  open_failed,   // the socket could not be opened (refused, no such host ...); no detail
};

struct toc_callbacks {
  std::function<void(std::string_view screen_name)> buddy_signed_on;
  std::function<void(std::string_view screen_name)> buddy_signed_off;
  std::function<void(std::string_view screen_name)> buddy_went_away;
  std::function<void(std::string_view screen_name)> buddy_came_back;
  // An instant message, its HTML already turned into plain text (line breaks as CR LF);
  // `auto_response` is the sender's "this is an automatic answer" flag.
  std::function<void(std::string_view sender, std::string_view text, bool auto_response)>
      im_received;
  // The server could not deliver what the user sent to this buddy: not currently available.
  // `error` is the server's error as the notice would tell it; this call tells it instead.
  std::function<void(std::string_view screen_name, std::string_view error)> buddy_unavailable;
  // Chat rooms: the room as the room table (toc/rooms.h) has it at the moment of the call.
  // We are in the room; who is inside follows with room_members.
  std::function<void(const chat_room& room)> room_joined;
  // The first list of who is inside has come.
  std::function<void(const chat_room& room)> room_members;
  // Somebody came into the room (`came`) or left it.
  std::function<void(const chat_room& room, std::string_view screen_name, bool came)>
      room_member_changed;
  // A message to the room, or one whispered to us there; plain text as for im_received.
  std::function<void(const chat_room& room, std::string_view sender, std::string_view text,
                     bool whispered)>
      room_message;
  // We are out of the room, already gone from the table: the server let us out, or the
  // connection ended (`connection_ended`).
  std::function<void(std::string_view room_name, bool connection_ended)> room_left;
  std::function<void(std::string_view room_name, std::string_view sender, std::string_view text)>
      room_invitation;
  // A join asked for by name cannot be made; `why` is the server's word for it.
  std::function<void(std::string_view room_name, std::string_view why)> room_refused;
  // Something the user should read: progress, the server's errors, the socket's errors.
  std::function<void(std::string_view text)> notice;
  std::function<void(toc_status status, std::string_view detail)> status_changed;
};
