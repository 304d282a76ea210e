#include "irc/server.h"

#include "irc/accept.h"
#include "irc/dispatcher.h"
#include "irc/irc_state.h"
#include "irc/output.h"

void attach_irc_handlers(irc_state& irc, toc_state& toc) {
  irc_state* i = &irc;
  toc_state* t = &toc;
  irc.irc_listener->on_accept = [i](platform::ServerConnection& c) {
    irc_accept_connection(*i, c);
  };
  irc.irc_listener->on_client_read = [i, t](platform::ServerConnection& c) {
    irc_read_handler(*i, *t, c);
  };
  // A client that goes away changes nothing: its nick, the buddies and the TOC connection
  // stay, and lines go to the playback buffer until the next client registers.
  irc.irc_listener->on_client_closed = [](platform::ServerConnection&) {};
  if (irc.replay_timer) irc.replay_timer->on_timer = [i] { replay_timer_fired(*i); };
}
