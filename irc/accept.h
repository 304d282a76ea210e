#pragma once
// Which connections the IRC listener keeps: one client, and only from 127.0.0.1.
namespace platform {
class ServerConnection;
}
struct irc_state;

// The listener's accept handler. The new connection already counts among the listener's
// connections when it runs.
void irc_accept_connection(irc_state& irc, platform::ServerConnection& connection);
