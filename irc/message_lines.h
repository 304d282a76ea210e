#pragma once
// An incoming message's plain text (line breaks as CR LF) as the lines an IRC client shows:
// one per line of the text, a line that begins "/me" as a CTCP ACTION.
#include <functional>
#include <string>
#include <string_view>

void for_each_message_line(std::string_view text,
                           const std::function<void(const std::string&)>& line);
