#pragma once
// The chat rooms of the current TOC connection: the rooms we are in (the server's id, the
// room's name as the server formats it, who else is inside), the joins asked for and not yet
// answered, and the invitations not yet taken up. Every change is reported through the
// callback table as it happens. What a server can make us hold is bounded here; a bound that
// refuses something says so in a notice.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct toc_state;

// The exchange of the public rooms, the one a room is joined on by name.
inline constexpr std::string_view kPublicExchange = "4";

inline constexpr std::size_t kMaxRooms = 16;         // rooms in, and joins under way, together
inline constexpr std::size_t kMaxRoomMembers = 500;  // members shown per room
inline constexpr std::size_t kMaxRoomName = 64;      // bytes of a room's name
inline constexpr std::size_t kMaxMemberName = 64;    // bytes of a member's screen name
inline constexpr std::size_t kMaxRoomId = 20;        // digits of a room id
inline constexpr std::size_t kMaxInvitations = 16;   // invitations kept, the oldest dropped

struct chat_room {
  std::string id;        // the server's room id: digits, kept as text
  std::string name;      // as the server formats it
  std::string exchange;  // the exchange we joined it on; empty when it came by invitation
  std::vector<std::string> members;  // everybody inside but us, in the order they came
  bool members_known = false;        // the first CHAT_UPDATE_BUDDY has come
  bool members_cut = false;          // kMaxRoomMembers refused someone (told once)
  bool names_cut = false;            // kMaxMemberName refused someone (told once)
  bool leaving = false;              // toc_chat_leave sent, CHAT_LEFT not yet here
};

// A join asked for: by name on the public exchange, or by accepting an invitation (id set).
struct chat_join {
  std::string name;
  std::string id;
};

struct chat_invitation {
  std::string id;
  std::string name;
  std::string sender;
};

struct room_table {
  std::vector<chat_room> rooms;
  std::vector<chat_join> joining;
  std::vector<chat_invitation> invitations;
  // The rooms of a connection that dropped, for the next sign-on of the same screen name.
  std::vector<std::string> rejoin;
  std::string rejoin_login;
};

// Two room names are the same room when they match without regard to ASCII case, and with
// "_" and " " taken as one (the way a room's name is written in a channel's).
bool same_room_name(std::string_view a, std::string_view b);
// Whether the screen name is ours on this connection.
bool is_own_name(const toc_state& toc, std::string_view screen_name);

const chat_room* find_room_by_id(const toc_state& toc, std::string_view id);
const chat_room* find_room_by_name(const toc_state& toc, std::string_view name);
const chat_invitation* find_invitation(const toc_state& toc, std::string_view name);

// What became of a request to join.
enum class join_result {
  asked,          // toc_chat_join or toc_chat_accept went out
  already_in,     // in it, or a join of it is under way: nothing sent
  not_signed_on,  // nothing sent
  too_many,       // kMaxRooms reached: nothing sent
  bad_name,       // empty, or longer than kMaxRoomName: nothing sent
};
// Joins the room by name on the public exchange, or accepts the invitation to it there is.
join_result join_room(toc_state& toc, std::string_view name);
// Asks the server to let us out; CHAT_LEFT then removes the room. False when not in it.
bool leave_room(toc_state& toc, std::string_view id);
// The text as the user wrote it, to everybody in the room or whispered to one member: cut,
// escaped, converted and handed to the pacing queue as a typed instant message is (see
// queue_instant_message). Returns how many commands it takes, 0 (nothing queued) when the
// text would take too many.
std::size_t send_room_message(toc_state& toc, std::string_view id, std::string_view text);
std::size_t whisper_in_room(toc_state& toc, std::string_view id, std::string_view screen_name,
                            std::string_view text);
// Invites the buddy into the room with the text. False when the command would be too long.
bool invite_to_room(toc_state& toc, std::string_view id, std::string_view screen_name,
                    std::string_view text);

// The connection ends: every room is left (reported), joins and invitations forgotten. The
// rooms of a connection that dropped are kept for the next sign-on of the same name.
void empty_room_table(toc_state& toc);
// Signed on again after a drop: the rooms of before are asked for again.
void rejoin_rooms(toc_state& toc);
