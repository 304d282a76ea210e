#include "toc/buddies.h"

#include "gateway/gateway.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "text/bytes.h"

bool buddy_online(const buddy_rec& buddy) { return buddy.signon_time != "0"; }

bool class_is_away(std::string_view user_class) {
  return user_class.size() >= 3 && user_class[2] == 'U';
}

int find_buddy(const TGateway& gw, std::string_view screen_name) {
  for (int i = 0; i <= gw.buddy_last; ++i)
    if (text::equal_nocase(gw.buddies[static_cast<std::size_t>(i)].screen_name, screen_name))
      return i;
  return -1;
}

void add_buddy(TGateway& gw, std::string_view screen_name, std::string_view warning_level,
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
  gw.buddies.push_back(std::move(buddy));
  gw.buddy_last = static_cast<std::int32_t>(gw.buddies.size()) - 1;
  if (away) send_line(gw, irc_lines::buddy_away(gw, name));
}

void update_buddy(TGateway& gw, int index, std::string_view screen_name,
                  std::string_view warning_level, std::string_view signon_time,
                  std::string_view idle_minutes, std::string_view user_class) {
  if (index < 0 || index > gw.buddy_last) return;
  auto& buddy = gw.buddies[static_cast<std::size_t>(index)];
  buddy.screen_name = screen_name;
  buddy.warning_level = warning_level;
  buddy.signon_time = signon_time;
  buddy.idle_minutes = idle_minutes;
  buddy.user_class = user_class;
  // The line goes out after the record is complete: send_line never processes messages, but
  // the name is copied so no reference into the table outlives this statement.
  const std::string name(screen_name);
  if (class_is_away(user_class)) {
    if (buddy.is_away == 0) {
      buddy.is_away = 1;
      send_line(gw, irc_lines::buddy_away(gw, name));
    }
  } else if (buddy.is_away == 1) {
    buddy.is_away = 0;
    send_line(gw, irc_lines::buddy_back(gw, name));
  }
}

void remove_buddy(TGateway& gw, int index) {
  if (index < 0 || index > gw.buddy_last) return;
  gw.buddies.erase(gw.buddies.begin() + index);
  gw.buddy_last = static_cast<std::int32_t>(gw.buddies.size()) - 1;
}

void empty_buddy_table(TGateway& gw) {
  if (gw.buddy_last == -1) return;
  // The lines are built from a snapshot, so nothing read from the table depends on what
  // send_line might do with the connection.
  std::vector<std::string> parting;
  for (const auto& buddy : gw.buddies)
    if (buddy_online(buddy)) parting.push_back(buddy.screen_name);
  for (const auto& name : parting) send_buddy_part(gw, name);
  gw.buddies.clear();
  gw.buddy_last = -1;
}

void send_buddy_join(TGateway& gw, std::string_view screen_name) {
  send_line(gw, irc_lines::buddy_join(gw, screen_name));
}

void send_buddy_part(TGateway& gw, std::string_view screen_name) {
  send_line(gw, irc_lines::buddy_part(gw, screen_name));
}
