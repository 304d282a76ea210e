#include "irc/output.h"

#include "irc/irc_state.h"
#include "irc/lines.h"
#include "platform/platform.h"
#include "platform/sockets.h"
#include "text/bytes.h"
#include "toc/buddies.h"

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

// Hands whole lines (each with its CR LF) to a connection, and tells the log each line.
void hand_over(irc_state& irc, platform::ServerConnection& connection, std::string_view lines) {
  if (irc.platform && irc.platform->traffic_watched()) {
    for (std::size_t at = 0; at < lines.size();) {
      std::size_t end = lines.find("\r\n", at);
      if (end == std::string_view::npos) end = lines.size();
      irc.platform->watch_irc_line(connection, false, lines.substr(at, end - at));
      at = end + 2;
    }
  }
  connection.send(lines);
}

void deliver(irc_state& irc, std::string line) {
  auto& listener = *irc.irc_listener;
  const auto clients = listener.connection_count();
  if (clients == 1)
    hand_over(irc, listener.connection(0),
              irc.irc_server_time ? irc_lines::time_tag(irc.platform->utc_now_ms()) + line : line);
  else if (clients == 0)
    append_playback(irc, std::move(line));
  // More than one: the accept rule is about to close the newcomer; the line goes nowhere.
}

// The one place playback_count is set: after every change of the buffer's size.
void playback_resized(irc_state& irc) {
  irc.playback_count = static_cast<std::int32_t>(irc.playback.size());
}

bool is_privmsg(std::string_view line) {
  const long space = text::pos(" ", line);
  return text::copy(line, space + 1, 8) == "PRIVMSG ";
}

// Where the stamp of a kept PRIVMSG goes (or, in a stamped line, ends): before the line end,
// or inside the CTCP text, before its closing byte 1.
std::size_t stamp_end(std::string_view line) {
  std::size_t at = line.find('\r');
  if (at == std::string_view::npos) at = line.size();
  if (line.find('\x01') != std::string_view::npos && at > 0) --at;
  return at;
}

// A kept line as it was produced: a client that reads the time from the tag needs no stamp.
std::string without_stamp(const std::string& line) {
  if (!is_privmsg(line)) return line;
  const std::size_t end = stamp_end(line);
  const std::size_t start = line.rfind(" [Recvd:", end);
  if (start == std::string::npos) return line;
  return text::erase(line, static_cast<long>(start) + 1, static_cast<long>(end - start));
}

}  // namespace

void send_line(irc_state& irc, std::string_view line) { deliver(irc, as_one_line(line)); }

void send_to(irc_state& irc, platform::ServerConnection& connection, std::string_view line) {
  hand_over(irc, connection, as_one_line(line));
}

void send_numeric(irc_state& irc, std::string_view code, std::string_view nick, std::string_view text) {
  deliver(irc, as_one_line(irc_lines::numeric(irc, code, nick, text)));
}

void send_notice(irc_state& irc, std::string_view text) {
  send_line(irc, irc_lines::gateway_notice(irc, text));
}

void set_status_topic(irc_state& irc, std::string_view text) {
  irc.irc_topic = text;
  send_line(irc, irc_lines::status_topic(irc, text));
  if (irc.status_shown) irc.status_shown(text);
}

void note_status(irc_state& irc, std::string_view text) {
  irc.irc_topic = text;
  if (irc.status_shown) irc.status_shown(text);
}

void send_buddy_join(irc_state& irc, std::string_view screen_name) {
  send_line(irc, irc_lines::buddy_join(irc, screen_name));
}

void send_buddy_part(irc_state& irc, std::string_view screen_name) {
  send_line(irc, irc_lines::buddy_part(irc, screen_name));
}

void send_buddy_away_notify(irc_state& irc, std::string_view screen_name, bool away) {
  if (!irc.irc_away_notify || irc.irc_listener->connection_count() != 1) return;
  send_line(irc, irc_lines::buddy_away_notify(screen_name, away));
}

void send_buddy_notice(irc_state& irc, std::string_view screen_name, std::string_view text) {
  if (irc.cap_client)
    send_line(irc, irc_lines::buddy_query_notice(irc, screen_name, text));
  else
    send_notice(irc, text);
}

void remember_query_name(irc_state& irc, std::string_view screen_name) {
  // A user writes to few buddies; one who writes to very many forgets the oldest nicks at once.
  constexpr std::size_t kMostNames = 1024;
  std::string key = buddy_key(screen_name);
  if (irc.query_names.size() >= kMostNames && !irc.query_names.contains(key)) irc.query_names.clear();
  irc.query_names[std::move(key)] = screen_name;
}

std::string query_name_of(const irc_state& irc, std::string_view screen_name) {
  const auto found = irc.query_names.find(buddy_key(screen_name));
  return found == irc.query_names.end() ? std::string(screen_name) : found->second;
}

void append_playback(irc_state& irc, std::string line) {
  if (is_privmsg(line))
    line.insert(stamp_end(line), " [Recvd:" + irc.platform->local_time_text() + "]");
  // Kept whole, however long: cutting it would lose the end of a message for good.
  irc.playback.push_back({irc.platform->utc_now_ms(), std::move(line)});
  playback_resized(irc);
}

void replay_playback(irc_state& irc) {
  if (irc.playback_count == 0) return;
  // The client may have gone again (during the wait after a PART, say): then the lines stay
  // for the next one instead of being thrown away unsent.
  if (irc.irc_listener->connection_count() != 1) return;
  send_notice(irc, irc_lines::playback_begins(irc));
  auto& client = irc.irc_listener->connection(0);
  // A client that does not read is dropped once its queue is full: what was handed to it goes
  // with it, the lines never handed over stay for the next one.
  std::size_t sent = 0;
  while (sent < irc.playback.size() && !client.closed()) {
    const playback_entry& entry = irc.playback[sent++];
    if (irc.irc_server_time)
      hand_over(irc, client, irc_lines::time_tag(entry.received_ms) + without_stamp(entry.line));
    else
      hand_over(irc, client, entry.line);
  }
  if (client.closed()) {
    irc.playback.erase(irc.playback.begin(), irc.playback.begin() + static_cast<std::ptrdiff_t>(sent));
    playback_resized(irc);
    return;
  }
  clear_playback(irc);
  send_notice(irc, irc_lines::kPlaybackEnds);
}

void clear_playback(irc_state& irc) {
  irc.playback.clear();
  playback_resized(irc);
}
