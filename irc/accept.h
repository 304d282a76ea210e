#pragma once
// Which connections the IRC listener keeps: one client, only from 127.0.0.1, and only of the
// user who runs the gateway unless the settings let others in.
#include <string_view>

namespace platform {
class ServerConnection;
struct PeerOwner;
}  // namespace platform
struct irc_state;

// What becomes of a new connection, by the owner of its client's end.
enum class owner_verdict {
  serve,
  serve_and_tell,       // served, and the log hears why the owner was not checked
  refuse_other_user,    // another user's program
  refuse_unknown_user,  // the system names no owner
};
// Any owner passes with AllowOtherUsers; with a password set, the password decides.
owner_verdict judge_peer_owner(const platform::PeerOwner& owner, bool allow_other_users,
                               bool password_set);

// The listener's accept handler. The new connection already counts among the listener's
// connections when it runs.
void irc_accept_connection(irc_state& irc, platform::ServerConnection& connection);

// Closes a connection that is not served, telling the client why in an ERROR line and the
// log the same with `detail` (who it was).
void refuse_client(irc_state& irc, platform::ServerConnection& connection, std::string_view why,
                   std::string_view detail);
