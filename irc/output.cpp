#include "irc/output.h"

#include "gateway/gateway.h"
#include "irc/lines.h"
#include "plugin/alerts.h"
#include "text/bytes.h"

namespace {

// One line out: bytes that would end the line early (or confuse the client) are taken out of
// the content, whatever field they came from, then the line end goes on.
std::string as_one_line(std::string_view content) {
  std::string out;
  out.reserve(content.size() + 2);
  for (char c : content)
    if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
  out.append("\r\n");
  return out;
}

void deliver(TGateway& gw, std::string line) {
  auto& listener = *gw.irc_listener;
  const auto clients = listener.connection_count();
  if (clients == 1)
    listener.connection(0).send(line);
  else if (clients == 0)
    append_playback(gw, std::move(line));
  // More than one: the accept rule is about to close the newcomer; the line goes nowhere.
}

bool is_privmsg(std::string_view line) {
  const auto space = line.find(' ');
  const auto rest = space == std::string_view::npos ? line : line.substr(space + 1);
  return rest.substr(0, 8) == "PRIVMSG ";
}

}  // namespace

void send_line(TGateway& gw, std::string_view line) { deliver(gw, as_one_line(line)); }

void send_numeric(TGateway& gw, std::string_view code, std::string_view nick, std::string_view text) {
  deliver(gw, as_one_line(irc_lines::numeric(gw, code, nick, text)));
}

void send_notice(TGateway& gw, std::string_view text) {
  send_line(gw, irc_lines::gateway_notice(gw, text));
}

void set_status_topic(TGateway& gw, std::string_view text) {
  send_line(gw, irc_lines::status_topic(gw, text));
  if (gw.StatusLabel) gw.StatusLabel->set_text(std::string(text));
  if (gw.Checkbox2 && gw.Checkbox2->checked()) RaiseTrayAlert("Gate-link", std::string(text));
}

void append_playback(TGateway& gw, std::string line) {
  ++gw.playback_count;
  if (is_privmsg(line)) {
    const std::string stamp = " [Recvd:" + gw.platform->local_time_text() + "]";
    auto at = line.find('\r');
    if (at == std::string::npos) at = line.size();
    if (line.find('\x01') != std::string::npos && at > 0) --at;
    line.insert(at, stamp);
  }
  // Kept whole, however long: cutting it would lose the end of a message for good.
  gw.playback.push_back(std::move(line));
}

void replay_playback(TGateway& gw) {
  if (gw.playback_count == 0) return;
  // The client may have gone again (during the wait after a PART, say): then the lines stay
  // for the next one instead of being thrown away unsent.
  if (gw.irc_listener->connection_count() != 1) return;
  send_notice(gw, "Welcome back, heres what happened while you were disconnected:");
  auto& client = gw.irc_listener->connection(0);
  for (const auto& line : gw.playback) client.send(line);
  gw.playback.clear();
  gw.playback_count = 0;
  send_notice(gw, "End of playback.");
}
