#include "irc/output.h"

#include <algorithm>
#include <list>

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

void feed_replay(irc_state& irc);
void abandon_replay(irc_state& irc);

// The line as the client gets it: a client that took server-time reads when it was produced
// from the tag.
std::string tagged(const irc_state& irc, std::int64_t produced_ms, const std::string& line) {
  return irc.irc_server_time ? irc_lines::time_tag(produced_ms) + line : line;
}

void deliver(irc_state& irc, std::string line) {
  auto& listener = *irc.irc_listener;
  const auto clients = listener.connection_count();
  if (clients == 1) {
    if (irc.replay_queue.empty()) {
      hand_over(irc, listener.connection(0), tagged(irc, irc.platform->utc_now_ms(), line));
      return;
    }
    // Behind the replay still under way.
    irc.replay_queue.push_back(
        {irc_state::replay_line::kind::live, irc.platform->utc_now_ms(), std::move(line)});
    feed_replay(irc);
  } else if (clients == 0) {
    abandon_replay(irc);
    append_playback(irc, std::move(line));
  }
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

void send_numeric(irc_state& irc, std::string_view code, std::string_view nick,
                  std::string_view text) {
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
  if (irc.query_names.size() >= kMostNames && !irc.query_names.contains(key))
    irc.query_names.clear();
  irc.query_names[std::move(key)] = screen_name;
}

std::string query_name_of(const irc_state& irc, std::string_view screen_name) {
  const auto found = irc.query_names.find(buddy_key(screen_name));
  return found == irc.query_names.end() ? std::string(screen_name) : found->second;
}

namespace {

std::string stamped(irc_state& irc, std::string line) {
  if (is_privmsg(line))
    line.insert(stamp_end(line), " [Recvd:" + irc.platform->local_time_text() + "]");
  return line;
}

// Kept whole, however long: cutting it would lose the end of a message for good. The oldest
// go first once the buffer holds more than its bound.
void keep(irc_state& irc, playback_entry entry) {
  irc.playback_bytes += entry.line.size();
  irc.playback.push_back(std::move(entry));
  while (irc.playback.size() > kPlaybackMostLines || irc.playback_bytes > kPlaybackMostBytes) {
    irc.playback_bytes -= irc.playback.front().line.size();
    irc.playback.pop_front();
    ++irc.playback_dropped;
  }
  playback_resized(irc);
}

std::string notice_line(const irc_state& irc, std::string_view text) {
  return irc_lines::gateway_notice(irc, text) + "\r\n";
}

// The client is gone in the middle of a replay: what was not handed to it is kept for the next
// one, the kept lines as they were and the new ones stamped, ahead of anything stored later.
void abandon_replay(irc_state& irc) {
  if (irc.replay_queue.empty()) return;
  if (irc.replay_timer) irc.replay_timer->set_enabled(false);
  std::list<irc_state::replay_line> rest;
  rest.swap(irc.replay_queue);
  std::list<playback_entry> later;
  later.swap(irc.playback);
  irc.playback_bytes = 0;
  for (auto& entry : rest) {
    if (entry.what == irc_state::replay_line::kind::kept)
      keep(irc, {entry.produced_ms, std::move(entry.line)});
    if (entry.what == irc_state::replay_line::kind::live)
      keep(irc, {entry.produced_ms, stamped(irc, std::move(entry.line))});
  }
  for (auto& entry : later) keep(irc, std::move(entry));
}

// Hands the client as much of the replay as leaves no more than kReplayInFlight waiting in its
// socket; what is left waits for the timer, which looks again sooner while the client reads
// and less often while it does not. A kept line goes to a client that reads the time from its
// tag without the stamp.
void feed_replay(irc_state& irc) {
  if (irc.replay_queue.empty()) return;
  auto& listener = *irc.irc_listener;
  if (listener.connection_count() != 1) return abandon_replay(irc);
  auto& client = listener.connection(0);
  while (!irc.replay_queue.empty() && client.queued() < kReplayInFlight) {
    const irc_state::replay_line next = std::move(irc.replay_queue.front());
    irc.replay_queue.pop_front();
    const bool kept = next.what == irc_state::replay_line::kind::kept;
    hand_over(irc, client,
              tagged(irc, next.produced_ms,
                     kept && irc.irc_server_time ? without_stamp(next.line) : next.line));
    if (client.closed()) return abandon_replay(irc);
  }
  if (irc.replay_queue.empty() || !irc.replay_timer || irc.replay_timer->enabled()) return;
  irc.replay_timer->set_interval(10);
  irc.replay_timer->set_enabled(true);
}

}  // namespace

void append_playback(irc_state& irc, std::string line) {
  keep(irc, {irc.platform->utc_now_ms(), stamped(irc, std::move(line))});
}

void keep_unsent_replay(irc_state& irc) { abandon_replay(irc); }

void replay_playback(irc_state& irc) {
  if (irc.playback.empty() && irc.playback_dropped == 0) return;
  // The client may have gone again (during the wait after a PART, say): then the lines stay
  // for the next one instead of being thrown away unsent.
  if (irc.irc_listener->connection_count() != 1) return;
  using kind = irc_state::replay_line::kind;
  const std::int64_t now = irc.platform->utc_now_ms();
  std::list<irc_state::replay_line> replay;
  replay.push_back({kind::frame, now, notice_line(irc, irc_lines::playback_begins(irc))});
  if (irc.playback_dropped > 0) {
    replay.push_back({kind::frame, now,
                      notice_line(irc, std::to_string(irc.playback_dropped) +
                                           (irc.playback_dropped == 1 ? " older line was"
                                                                      : " older lines were") +
                                           " dropped: at most 10000 lines or 4 MB are kept.")});
  }
  for (auto& entry : irc.playback)
    replay.push_back({kind::kept, entry.received_ms, std::move(entry.line)});
  replay.push_back({kind::frame, now, notice_line(irc, irc_lines::kPlaybackEnds)});
  clear_playback(irc);
  // Ahead of anything that waits already (a replay of an earlier welcome still under way).
  for (auto& entry : irc.replay_queue) replay.push_back(std::move(entry));
  irc.replay_queue.swap(replay);
  feed_replay(irc);
}

void replay_timer_fired(irc_state& irc) {
  const std::uint32_t last = irc.replay_timer->interval();
  irc.replay_timer->set_enabled(false);
  if (irc.replay_queue.empty()) return;
  auto& listener = *irc.irc_listener;
  const bool no_room =
      listener.connection_count() == 1 && listener.connection(0).queued() >= kReplayInFlight;
  feed_replay(irc);
  if (!irc.replay_timer->enabled()) return;
  // A client that read nothing meanwhile is looked at half as often, down to once a second.
  constexpr std::uint32_t kSlowest = 1000;
  irc.replay_timer->set_enabled(false);
  irc.replay_timer->set_interval(no_room ? std::min(kSlowest, 2 * last) : 10);
  irc.replay_timer->set_enabled(true);
}

void clear_playback(irc_state& irc) {
  irc.playback.clear();
  irc.playback_bytes = 0;
  irc.playback_dropped = 0;
  playback_resized(irc);
}
