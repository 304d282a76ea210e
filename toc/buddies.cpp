#include "toc/buddies.h"

#include <cstdint>
#include <functional>
#include <vector>

#include "text/bytes.h"
#include "toc/events.h"
#include "toc/toc_state.h"

namespace {

// The one place buddy_last is set: after every change of the table's size.
void table_resized(toc_state& toc) {
  toc.buddy_last = static_cast<std::int32_t>(toc.buddies.size()) - 1;
}

std::uint32_t key_hash(std::string_view key) {
  const std::size_t h = std::hash<std::string_view>{}(key);
  return static_cast<std::uint32_t>(h ^ (h >> 16) ^ (static_cast<std::uint64_t>(h) >> 32));
}

// Whether the screen name has this buddy_key, without building the name's key.
bool has_key(std::string_view screen_name, std::string_view key) {
  std::size_t k = 0;
  for (char c : screen_name) {
    if (c == ' ') continue;
    if (k == key.size() || text::lower_ascii(c) != key[k]) return false;
    ++k;
  }
  return k == key.size();
}

// The slot that holds the key, or the empty one where it would go.
std::size_t probe(const toc_state& toc, std::string_view key, std::uint32_t hash) {
  const auto& slots = toc.buddy_index.slots;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const auto& slot = slots[at];
    if (slot.entry < 0) return at;
    if (slot.hash == hash &&
        has_key(toc.buddies[static_cast<std::size_t>(slot.entry)].screen_name, key))
      return at;
  }
}

// Records an entry under its key unless an earlier entry holds the key already.
void index_entry(toc_state& toc, std::int32_t entry) {
  const std::string key = buddy_key(toc.buddies[static_cast<std::size_t>(entry)].screen_name);
  const std::uint32_t hash = key_hash(key);
  auto& slot = toc.buddy_index.slots[probe(toc, key, hash)];
  if (slot.entry >= 0) return;
  slot = {hash, entry};
  ++toc.buddy_index.used;
}

// The index made again from the table, with room for it to double: when it grows, after a
// removal moves the entries behind it, or after an update gives an entry a name of another
// key. Only growth happens while a connection fills the table, and it doubles the room.
void rebuild_index(toc_state& toc) {
  std::size_t size = 16;
  while (size < 4 * toc.buddies.size()) size *= 2;
  toc.buddy_index.slots.assign(size, buddy_index_slot{});
  toc.buddy_index.used = 0;
  for (std::size_t i = 0; i < toc.buddies.size(); ++i)
    index_entry(toc, static_cast<std::int32_t>(i));
}

}  // namespace

bool buddy_online(const buddy_rec& buddy) { return buddy.online; }

bool class_is_away(std::string_view user_class) {
  return user_class.size() >= 3 && user_class[2] == 'U';
}

std::string buddy_key(std::string_view screen_name) {
  return text::lower_ascii(text::remove_all(screen_name, ' '));
}

int find_buddy(const toc_state& toc, std::string_view screen_name) {
  if (toc.buddy_last < 0 || toc.buddy_index.slots.empty()) return -1;
  const std::string key = buddy_key(screen_name);
  return toc.buddy_index.slots[probe(toc, key, key_hash(key))].entry;
}

void add_buddy(toc_state& toc, std::string_view screen_name, std::string_view warning_level,
               std::string_view signon_time, std::string_view idle_minutes,
               std::string_view user_class, std::optional<bool> online) {
  // Copied before the table grows: the caller's text may live in the table itself.
  const std::string name(screen_name);
  buddy_rec buddy;
  buddy.screen_name = name;
  buddy.warning_level = warning_level;
  buddy.signon_time = signon_time;
  buddy.idle_minutes = idle_minutes;
  buddy.user_class = user_class;
  buddy.online = online.value_or(signon_time != "0");
  buddy.is_away = class_is_away(user_class) ? 1 : 0;
  const bool away = buddy.is_away != 0;
  toc.buddies.push_back(std::move(buddy));
  table_resized(toc);
  // A second entry of the same key stays behind the first: find_buddy gives the first.
  if (2 * (toc.buddy_index.used + 1) > toc.buddy_index.slots.size())
    rebuild_index(toc);
  else
    index_entry(toc, toc.buddy_last);
  if (away) toc_events::report(toc.callbacks.buddy_went_away, name);
}

void update_buddy(toc_state& toc, int index, std::string_view screen_name,
                  std::string_view warning_level, std::string_view signon_time,
                  std::string_view idle_minutes, std::string_view user_class,
                  std::optional<bool> online) {
  if (index < 0 || index > toc.buddy_last) return;
  auto& buddy = toc.buddies[static_cast<std::size_t>(index)];
  const bool same_key = buddy_key(buddy.screen_name) == buddy_key(screen_name);
  buddy.screen_name = screen_name;
  buddy.warning_level = warning_level;
  buddy.signon_time = signon_time;
  buddy.idle_minutes = idle_minutes;
  buddy.user_class = user_class;
  buddy.online = online.value_or(signon_time != "0");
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

bool forget_buddy(toc_state& toc, std::string_view screen_name) {
  const std::string key = buddy_key(screen_name);
  bool was_online = false;
  const auto before = toc.buddies.size();
  std::erase_if(toc.buddies, [&](const buddy_rec& buddy) {
    if (!has_key(buddy.screen_name, key)) return false;
    was_online = was_online || buddy.online;
    return true;
  });
  if (toc.buddies.size() == before) return false;
  table_resized(toc);
  rebuild_index(toc);
  return was_online;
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
  toc.buddy_index.slots.clear();
  toc.buddy_index.used = 0;
  table_resized(toc);
}

std::vector<present_buddy> online_buddies(const toc_state& toc) {
  std::vector<present_buddy> out;
  for (const auto& buddy : toc.buddies)
    if (buddy_online(buddy)) out.push_back({buddy.screen_name, class_is_away(buddy.user_class)});
  return out;
}
