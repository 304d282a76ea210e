// IM_IN:<sender>:<T|F>:<message, colons and all>
#include <string>
#include <string_view>

#include "gateway/gateway.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "text/bytes.h"
#include "text/html2text.h"
#include "toc/field_cutter.h"
#include "toc/flap.h"
#include "toc/server_messages.h"

namespace {

// "/me waves" becomes the CTCP ACTION "waves", as IRC clients show an emote.
std::string as_action_if_me(std::string line) {
  if (!text::has_prefix_upper(line, "/ME")) return line;
  std::string out = "\x01" "ACTION";
  out += text::drop_first(line, 3);
  out += '\x01';
  return out;
}

void auto_reply(TGateway& gw, const std::string& sender) {
  if (gw.away_message.empty() || gw.auto_reply_timer->enabled()) return;
  gw.auto_reply_timer->set_enabled(true);
  toc_send_command(gw, "toc_send_im " + sender + " " + gw.away_message + " \"auto\"");
}

}  // namespace

void toc_on_im_in(TGateway& gw, const std::string& message) {
  field_cutter cut(text::drop_first(message, 6));  // "IM_IN:"
  const std::string sender = cut.field();
  const std::string flag = cut.take(1);
  cut.take(1);  // the colon after the flag

  std::string body = html_to_text(cut.rest());
  body += "\r\n";
  if (flag == "T") body.insert(0, "[auto response]: ");

  // One PRIVMSG per line; the text is walked by offset so a long message costs its length.
  const std::string_view lines(body);
  std::size_t at = 0;
  for (;;) {
    const std::size_t cr = lines.find('\r', at);
    if (cr == std::string_view::npos) break;
    const std::string line = as_action_if_me(std::string(lines.substr(at, cr - at)));
    // The CR and the one character after it (the LF of the pair).
    at = cr + 2 < lines.size() ? cr + 2 : lines.size();
    send_line(gw, irc_lines::buddy_message(gw, sender, line));
  }

  auto_reply(gw, sender);
}
