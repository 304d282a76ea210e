#include "toc/buddies.h"

#include <vector>

#include "text/bytes.h"
#include "toc/events.h"
#include "toc/toc_state.h"

namespace {

// The one place buddy_last is set: after every change of the table's size.
void table_resized(toc_state& toc) {
  toc.buddy_last = static_cast<std::int32_t>(toc.buddies.size()) - 1;
}

// The index made again from the table: after a removal moves the entries behind it, or an
// update gives an entry a name of another key. Neither happens while a connection fills
// the table, so the cost of a whole pass is paid only there.
void rebuild_index(toc_state& toc) {
  toc.buddy_index.clear();
  for (std::size_t i = 0; i < toc.buddies.size(); ++i)
    toc.buddy_index.try_emplace(buddy_key(toc.buddies[i].screen_name),
                                static_cast<std::int32_t>(i));
}

}  // namespace

bool buddy_online(const buddy_rec& buddy) { return buddy.signon_time != "0"; }

bool class_is_away(std::string_view user_class) {
  return user_class.size() >= 3 && user_class[2] == 'U';
}

std::string buddy_key(std::string_view screen_name) {
  std::string key;
  key.reserve(screen_name.size());
  for (char c : screen_name) {
    if (c == ' ') continue;
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return key;
}

int find_buddy(const toc_state& toc, std::string_view screen_name) {
  if (toc.buddy_last < 0) return -1;
  const auto found = toc.buddy_index.find(buddy_key(screen_name));
  return found == toc.buddy_index.end() ? -1 : found->second;
}

void add_buddy(toc_state& toc, std::string_view screen_name, std::string_view warning_level,
               std::string_view signon_time, std::string_view idle_minutes,
               std::string_view user_class) {
  // Copied before the table grows: the caller's text may live in the table itself.
  const std::string name(screen_name);
  buddy_rec buddy;
  buddy.screen_name = name;
  buddy.warning_level = warning_level;
  buddy.signon_time = signon_time;
  buddy.idle_minutes = idle_minutes;
  buddy.user_class = user_class;
  buddy.is_away = class_is_away(user_class) ? 1 : 0;
  const bool away = buddy.is_away != 0;
  toc.buddies.push_back(std::move(buddy));
  table_resized(toc);
  // A second entry of the same key stays behind the first: find_buddy gives the first.
  toc.buddy_index.try_emplace(buddy_key(name), toc.buddy_last);
  if (away) toc_events::report(toc.callbacks.buddy_went_away, name);
}

void update_buddy(toc_state& toc, int index, std::string_view screen_name,
                  std::string_view warning_level, std::string_view signon_time,
                  std::string_view idle_minutes, std::string_view user_class) {
  if (index < 0 || index > toc.buddy_last) return;
  auto& buddy = toc.buddies[static_cast<std::size_t>(index)];
  const bool same_key = buddy_key(buddy.screen_name) == buddy_key(screen_name);
  buddy.screen_name = screen_name;
  buddy.warning_level = warning_level;
  buddy.signon_time = signon_time;
  buddy.idle_minutes = idle_minutes;
  buddy.user_class = user_class;
  if (!same_key) rebuild_index(toc);
  // Reported after the record is complete, with a copy of the name: no reference into the
  // table outlives this statement, whatever the callback does.
  const std::string name(screen_name);
  if (class_is_away(user_class)) {
    if (buddy.is_away == 0) {
      buddy.is_away = 1;
      toc_events::report(toc.callbacks.buddy_went_away, name);
    }
  } else if (buddy.is_away == 1) {
    buddy.is_away = 0;
    toc_events::report(toc.callbacks.buddy_came_back, name);
  }
}

void remove_buddy(toc_state& toc, int index) {
  if (index < 0 || index > toc.buddy_last) return;
  toc.buddies.erase(toc.buddies.begin() + index);
  table_resized(toc);
  rebuild_index(toc);
}

void empty_buddy_table(toc_state& toc) {
  if (toc.buddy_last == -1) return;
  // Reported from a snapshot, so nothing read from the table depends on what the callbacks
  // do meanwhile.
  std::vector<std::string> parting;
  for (const auto& buddy : toc.buddies)
    if (buddy_online(buddy)) parting.push_back(buddy.screen_name);
  for (const auto& name : parting) toc_events::report(toc.callbacks.buddy_signed_off, name);
  clear_buddy_table(toc);
}

void clear_buddy_table(toc_state& toc) {
  toc.buddies.clear();
  toc.buddy_index.clear();
  table_resized(toc);
}
