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

}  // namespace

bool buddy_online(const buddy_rec& buddy) { return buddy.signon_time != "0"; }

bool class_is_away(std::string_view user_class) {
  return user_class.size() >= 3 && user_class[2] == 'U';
}

int find_buddy(const toc_state& toc, std::string_view screen_name) {
  for (int i = 0; i <= toc.buddy_last; ++i)
    if (text::equal_nocase(toc.buddies[static_cast<std::size_t>(i)].screen_name, screen_name))
      return i;
  return -1;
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
  if (away) toc_events::report(toc.callbacks.buddy_went_away, name);
}

void update_buddy(toc_state& toc, int index, std::string_view screen_name,
                  std::string_view warning_level, std::string_view signon_time,
                  std::string_view idle_minutes, std::string_view user_class) {
  if (index < 0 || index > toc.buddy_last) return;
  auto& buddy = toc.buddies[static_cast<std::size_t>(index)];
  buddy.screen_name = screen_name;
  buddy.warning_level = warning_level;
  buddy.signon_time = signon_time;
  buddy.idle_minutes = idle_minutes;
  buddy.user_class = user_class;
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
  table_resized(toc);
}
