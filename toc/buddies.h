#pragma once
// The buddy table of the current TOC connection and the lines its changes produce.
#include <string>
#include <string_view>

struct TGateway;
struct buddy_rec;

// Online: the sign-on time is not "0".
bool buddy_online(const buddy_rec& buddy);
// Away: the third character of the user class is "U" (unavailable). The only presence test
// for away; every reader of the table uses it.
bool class_is_away(std::string_view user_class);

int find_buddy(const TGateway& gw, std::string_view screen_name);
void add_buddy(TGateway& gw, std::string_view screen_name, std::string_view warning_level,
               std::string_view signon_time, std::string_view idle_minutes,
               std::string_view user_class);
void update_buddy(TGateway& gw, int index, std::string_view screen_name,
                  std::string_view warning_level, std::string_view signon_time,
                  std::string_view idle_minutes, std::string_view user_class);
void remove_buddy(TGateway& gw, int index);
// Parts every online buddy, then empties the table.
void empty_buddy_table(TGateway& gw);
void send_buddy_join(TGateway& gw, std::string_view screen_name);
void send_buddy_part(TGateway& gw, std::string_view screen_name);
