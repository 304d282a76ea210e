#pragma once
// Hooks the IRC side to the listener: accept, client read, client closed.
struct irc_state;
struct toc_state;

// Needs irc.irc_listener to exist. The client's commands go to `toc`.
void attach_irc_handlers(irc_state& irc, toc_state& toc);
