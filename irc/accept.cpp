#include "irc/accept.h"

#include <string>

#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "platform/sockets.h"

owner_verdict judge_peer_owner(const platform::PeerOwner& owner, bool allow_other_users,
                               bool password_set) {
  using Kind = platform::PeerOwner::Kind;
  if (allow_other_users || owner.kind == Kind::same_user) return owner_verdict::serve;
  if (owner.kind == Kind::unlisted_under_wine) return owner_verdict::serve_and_tell;
  if (password_set) return owner_verdict::serve;
  return owner.kind == Kind::other_user ? owner_verdict::refuse_other_user
                                        : owner_verdict::refuse_unknown_user;
}

void refuse_client(irc_state& irc, platform::ServerConnection& connection, std::string_view why,
                   std::string_view detail) {
  const std::string line = irc_lines::closing_link(why);
  send_to(irc, connection, line);
  irc.platform->watch_irc_verdict(
      connection, true,
      detail.empty() ? std::string(why) : std::string(why) + " (" + std::string(detail) + ")");
  connection.close();
}

void irc_accept_connection(irc_state& irc, platform::ServerConnection& connection) {
  // The newcomer alone: a replay left over from a client that went is not this one's.
  if (irc.irc_listener->connection_count() == 1) keep_unsent_replay(irc);
  const std::string address = connection.peer_address();
  if (address != "127.0.0.1") {
    // Counted already: with nobody else connected the notice reaches the stranger itself,
    // with a local client connected it is dropped (two connections).
    send_notice(irc, "NOTE: Unauthorized IRC server connection attempt from: " + address);
    irc.platform->watch_irc_verdict(connection, true, "only 127.0.0.1 may connect");
    connection.close();
    return;
  }
  // Asked before anything is read from the client: a program of another user of this machine
  // reads nothing and sends nothing as the user.
  const platform::PeerOwner owner = connection.peer_owner();
  switch (judge_peer_owner(owner, irc.allow_other_users, !irc.irc_password.empty())) {
    case owner_verdict::serve:
      break;
    case owner_verdict::serve_and_tell:
      irc.platform->watch_irc_verdict(
          connection, false,
          "served unchecked: wine's table of connections names no owner "
          "(a client that runs outside wine)");
      break;
    case owner_verdict::refuse_other_user:
      return refuse_client(irc, connection, irc_lines::kOtherUserRefused, owner.who);
    case owner_verdict::refuse_unknown_user:
      return refuse_client(irc, connection, irc_lines::kUnknownUserRefused, owner.who);
  }
  if (irc.irc_listener->connection_count() > 1) {
    // The client already connected keeps its connection and its registration; the newcomer
    // is told why before it goes, not left to guess from a reset.
    send_to(irc, connection, irc_lines::kOneClientOnly);
    irc.platform->watch_irc_verdict(connection, true, "another client is connected");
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
  irc.irc_password_given = false;
  irc.irc_server_time = false;
  irc.irc_message_tags = false;
}
