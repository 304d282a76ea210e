#pragma once
// The life of one TOC connection: connect, sign-on, SIGN_ON / NICK, the delayed
// toc_init_done, and the one teardown every way of ending the connection comes down to.
#include <string>

struct TGateway;

// Socket handlers (attached at start-up).
void toc_on_connect(TGateway& gw);
void toc_on_disconnect(TGateway& gw);
void toc_on_error(TGateway& gw, int& code);
// init_done_timer's handler.
void toc_init_done_fired(TGateway& gw);

// Called by the read handler.
void toc_signon_answer(TGateway& gw);
void toc_on_sign_on(TGateway& gw);
void toc_on_nick(TGateway& gw, const std::string& message);

// Clears the sign-on, empties the buffer, closes an active socket (its disconnect handling
// runs nested) and parts and empties the buddy table.
void toc_teardown(TGateway& gw);
