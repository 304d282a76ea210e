#include "irc/message_lines.h"

#include "text/bytes.h"

namespace {

// "/me waves" becomes the CTCP ACTION "waves", as IRC clients show an emote.
std::string as_action_if_me(std::string line) {
  if (!text::has_prefix_upper(line, "/ME")) return line;
  std::string out =
      "\x01"
      "ACTION";
  out += text::drop_first(line, 3);
  out += '\x01';
  return out;
}

}  // namespace

void for_each_message_line(std::string_view text,
                           const std::function<void(const std::string&)>& line) {
  std::string body(text);
  body += "\r\n";
  // Walked by offset, so a long message costs its length.
  const std::string_view lines(body);
  std::size_t at = 0;
  for (;;) {
    const std::size_t cr = lines.find('\r', at);
    if (cr == std::string_view::npos) break;
    const std::string one = as_action_if_me(std::string(lines.substr(at, cr - at)));
    // The CR and the one character after it (the LF of the pair).
    at = cr + 2 < lines.size() ? cr + 2 : lines.size();
    line(one);
  }
}
