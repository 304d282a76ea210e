#pragma once
// The IRC client's part of the gateway: the listener it is served on (not owned), its
// registration, its line buffer, the lines kept while it is away, and the names the gateway
// shows itself under.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "text/byte_queue.h"
#include "text/bytes.h"

// A line kept for the next client, and when it was produced (UTC, ms since 1970).
struct playback_entry {
  std::int64_t received_ms = 0;
  std::string line;  // whole, CR LF included; a PRIVMSG carries its " [Recvd:...]" stamp
};

struct irc_state {
  // Both texts scrambled (see gateway/hidden_texts.h): the version, and the rest of reply 004.
  irc_state(std::string hidden_version_text, std::string hidden_info_text)
      : hidden_version(std::move(hidden_version_text)),
        hidden_server_info(std::move(hidden_info_text)) {}

  ~irc_state() { text::wipe(irc_password); }
  irc_state(const irc_state&) = delete;
  irc_state& operator=(const irc_state&) = delete;

  platform::Platform* platform = nullptr;
  platform::ListenSocket* irc_listener = nullptr;
  // Told when the user types CONNECT or DISCONNECT: the connection is the user's from then on.
  std::function<void()> user_took_the_connection;
  // Told the text of every status topic, so that whoever shows the status elsewhere follows.
  std::function<void(std::string_view text)> status_shown;

  std::int32_t playback_count = 0;  // always playback.size()
  // A list: nothing is allocated while it is empty, and the oldest line goes in no time.
  std::list<playback_entry> playback;  // oldest first
  std::size_t playback_bytes = 0;      // of every line in playback
  // Lines dropped, oldest first, to keep the buffer within its bound since the last replay.
  std::uint64_t playback_dropped = 0;
  // A replay under way: what still waits to be handed to the client, in order, fed as its
  // socket drains. Lines produced meanwhile wait behind it.
  struct replay_line {
    enum class kind { kept, live, frame } what;  // from the buffer, new, or the replay's notices
    std::int64_t produced_ms = 0;                // UTC, as playback_entry::received_ms
    std::string line;                            // CR LF included
  };
  std::list<replay_line> replay_queue;
  // Looks again at a client whose socket had no room for more of the replay.
  platform::Timer* replay_timer = nullptr;
  // Carries the CONNECT line with its plain password: it leaves no copy in memory it frees.
  text::ByteQueue irc_buffer{text::ByteQueue::wipe_released};
  std::string irc_nick;
  const std::string channel_name = "#CONTACT_LIST";
  const std::string gateway_nick = "Gatelink";
  const std::string hidden_version;
  const std::string hidden_server_info;
  // Who is served: clients run by the user this program runs as, unless other users are
  // allowed (AllowOtherUsers) or the client knows the password.
  bool allow_other_users = false;
  // Set (IrcPassword): a client must send PASS with it before it registers. A client of
  // another user is then let in to try.
  std::string irc_password;
  // The connected client has sent the right password.
  bool irc_password_given = false;
  // The connected IRC client sent CAP LS or CAP REQ: one of today's clients, which gets a
  // server's full registration and replies. The host's own component never sends CAP.
  bool cap_client = false;
  // CAP LS or CAP REQ came before registration and CAP END has not yet: the welcome waits.
  bool cap_negotiating = false;
  // The client's NICK came while negotiating; CAP END registers it.
  bool welcome_held = false;
  // The nick (less its suffix) under which the user last wrote to each buddy, by buddy_key:
  // where a word about that buddy goes, so that it lands in the query the user has open.
  std::map<std::string, std::string> query_names;
  // Capabilities the connected client took.
  bool irc_away_notify = false;   // buddies going away and coming back as AWAY lines
  bool irc_server_time = false;   // every line tagged with the time it was produced
  bool irc_message_tags = false;  // the client may send tags (read and passed over)
  // The text of the last topic the client was sent, for TOPIC and LIST.
  std::string irc_topic;
  // The line being received has passed the longest line kept: its bytes are dropped up to
  // its line feed.
  bool irc_discarding = false;
  // Read handlers running now, each inside the message processing of the one before.
  int irc_read_depth = 0;
  // Reads that came while the handlers were nested as deep as they may be: each only
  // appended its bytes, and the innermost handler serves them as a read event of their own.
  std::uint64_t irc_reads_deferred = 0;
};
