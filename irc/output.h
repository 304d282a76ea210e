#pragma once
// The one path of every line to the IRC client: sent to the one connected client, kept in the
// playback buffer while none is connected, dropped while two are (for the moment in which the
// accept rule refuses a second one).
#include <string>
#include <string_view>

namespace platform {
class ServerConnection;
}
struct irc_state;

void send_line(irc_state& irc, std::string_view line);
// One line to one connection, whoever else is connected: a word to a client that is closed
// next.
void send_to(irc_state& irc, platform::ServerConnection& connection, std::string_view line);
void send_numeric(irc_state& irc, std::string_view code, std::string_view nick,
                  std::string_view text);
void send_notice(irc_state& irc, std::string_view text);
// The channel topic that reports the gateway's status; status_shown is told its text.
void set_status_topic(irc_state& irc, std::string_view text);
// The status as the topic to come: kept for TOPIC and LIST, and status_shown is told; the
// caller sends the line that shows it.
void note_status(irc_state& irc, std::string_view text);
void send_buddy_join(irc_state& irc, std::string_view screen_name);
void send_buddy_part(irc_state& irc, std::string_view screen_name);
// The AWAY line of a buddy gone away or back, for a connected client that took away-notify
// only: kept for later it could reach a client that never asked for it.
void send_buddy_away_notify(irc_state& irc, std::string_view screen_name, bool away);
// A word about a message to a buddy (`screen_name` as the user wrote it): into the buddy's
// query for a client that negotiated, a gateway notice in the channel for any other.
void send_buddy_notice(irc_state& irc, std::string_view screen_name, std::string_view text);
// The nick the user writes to a buddy under, for the words about it that come later.
void remember_query_name(irc_state& irc, std::string_view screen_name);
// The nick under which the user last wrote to the buddy, or the name as given.
std::string query_name_of(const irc_state& irc, std::string_view screen_name);
// The playback buffer's bound: past either, the oldest lines are dropped.
inline constexpr std::size_t kPlaybackMostLines = 10'000;
inline constexpr std::size_t kPlaybackMostBytes = 4 * 1024 * 1024;
// The most of a replay that waits in the client's socket at once, far below the send queue's
// cap (platform/sockets.h): a client that reads is never dropped for the size of a replay.
inline constexpr std::size_t kReplayInFlight = 256 * 1024;

// Keeps one line (line end included) for the next client, time-stamped when it is a PRIVMSG.
void append_playback(irc_state& irc, std::string line);
// Sends the kept lines between two notices, the first saying how many older ones were dropped,
// and forgets them; nothing when none is kept. The lines go as the client's socket drains, no
// more than kReplayInFlight waiting at once; lines produced meanwhile follow them.
void replay_playback(irc_state& irc);
// The part of a replay not handed to a client that has gone goes back to the playback buffer,
// ahead of what was kept since: for the next client, not for whoever connects next meanwhile.
void keep_unsent_replay(irc_state& irc);
// replay_timer's handler: hands the client what its socket has room for.
void replay_timer_fired(irc_state& irc);
// Forgets the kept lines unsent.
void clear_playback(irc_state& irc);
