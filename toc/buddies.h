#pragma once
// The buddy table of the current TOC connection. Its changes are reported through the
// callbacks as they happen; buddy_last follows the table's size in this file alone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct toc_state;
struct buddy_rec;

// Online: shown to the client as a member of the channel (joined, not parted since).
bool buddy_online(const buddy_rec& buddy);
// Away: the third character of the user class is "U" (unavailable). The only presence test
// for away; every reader of the table uses it.
bool class_is_away(std::string_view user_class);

// The form in which two screen names are compared: ASCII capitals to small letters, spaces
// dropped. Servers write a buddy's name as its owner formatted it ("Erin Q") or normalized
// ("erinq"); both are the same buddy.
std::string buddy_key(std::string_view screen_name);

// A buddy who is online, as the table had it when the copy was taken.
struct present_buddy {
  std::string screen_name;
  bool away;
};
// A copy of who is online, in table order, for code that sends lines while it walks the list
// (no reference into the table across a pump point: docs/ARCHITECTURE.md).
std::vector<present_buddy> online_buddies(const toc_state& toc);

// The first entry whose name has the same buddy_key; -1 when there is none.
int find_buddy(const toc_state& toc, std::string_view screen_name);
// `online` as the caller reports it to the client; by default, a sign-on time other than "0".
void add_buddy(toc_state& toc, std::string_view screen_name, std::string_view warning_level,
               std::string_view signon_time, std::string_view idle_minutes,
               std::string_view user_class, std::optional<bool> online = std::nullopt);
void update_buddy(toc_state& toc, int index, std::string_view screen_name,
                  std::string_view warning_level, std::string_view signon_time,
                  std::string_view idle_minutes, std::string_view user_class,
                  std::optional<bool> online = std::nullopt);
// Takes every entry of the buddy out of the table without reporting anything; returns whether
// one of them was online.
bool forget_buddy(toc_state& toc, std::string_view screen_name);
void remove_buddy(toc_state& toc, int index);
// Reports every online buddy as signed off, then empties the table.
void empty_buddy_table(toc_state& toc);
// Forgets the table without reporting anything.
void clear_buddy_table(toc_state& toc);
