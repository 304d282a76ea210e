#include "irc/accept.h"

#include <string>

#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/output.h"

void irc_accept_connection(irc_state& irc, platform::ServerConnection& connection) {
  // The newcomer alone: a replay left over from a client that went is not this one's.
  if (irc.irc_listener->connection_count() == 1) keep_unsent_replay(irc);
  const std::string address = connection.peer_address();
  if (address != "127.0.0.1") {
    // Counted already: with nobody else connected the notice reaches the stranger itself,
    // with a local client connected it is dropped (two connections).
    send_notice(irc, "NOTE: Unauthorized IRC server connection attempt from: " + address);
    connection.close();
    return;
  }
  if (irc.irc_listener->connection_count() > 1) {
    // The client already connected keeps its connection and its registration; the newcomer
    // is told why before it goes, not left to guess from a reset.
    connection.send(std::string(irc_lines::kOneClientOnly) + "\r\n");
    connection.close();
    return;
  }
  // A fresh client registers anew, and starts with a clean line buffer: half a line left by a
  // client that went away must not become the start of this one's first line. The old bytes
  // may hold a half-typed CONNECT; the buffer overwrites what it clears.
  irc.irc_nick.clear();
  irc.irc_buffer.clear();
  irc.irc_discarding = false;  // nor does the end of an overlong one
  irc.cap_client = false;
  irc.cap_negotiating = false;
  irc.welcome_held = false;
  irc.irc_away_notify = false;
  irc.irc_server_time = false;
  irc.irc_message_tags = false;
}
