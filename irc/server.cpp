#include "irc/server.h"

#include "gateway/gateway.h"
#include "irc/accept.h"
#include "irc/dispatcher.h"

void attach_irc_handlers(TGateway& gw) {
  TGateway* g = &gw;
  gw.irc_listener->on_accept = [g](platform::ServerConnection& c) { irc_accept_connection(*g, c); };
  gw.irc_listener->on_client_read = [g](platform::ServerConnection& c) { irc_read_handler(*g, c); };
  // A client that goes away changes nothing: its nick, the buddies and the TOC connection
  // stay, and lines go to the playback buffer until the next client registers.
  gw.irc_listener->on_client_closed = [](platform::ServerConnection&) {};
}
