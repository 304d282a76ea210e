#pragma once
// CTCP requests to buddies. AIM has no CTCP: a request other than ACTION would reach the buddy
// as odd text, so the gateway answers the common ones itself, as a NOTICE from the buddy's nick
// that says whose answer it is, and refuses the rest with ERRMSG.
#include <string_view>

struct irc_state;

// Whether a message text is a CTCP request that stays here (anything but ACTION).
bool is_local_ctcp(std::string_view message);
// Answers the request in `message` (byte 1 included) sent to the buddy `screen_name`.
void answer_ctcp(irc_state& irc, std::string_view screen_name, std::string_view message);
