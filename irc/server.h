#pragma once
// Hooks the IRC side to the listener: accept, client read, client closed.
struct TGateway;

// Needs gw.irc_listener to exist.
void attach_irc_handlers(TGateway& gw);
