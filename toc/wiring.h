#pragma once
// Hooks the TOC side to its components: the TOC socket's four events and the two timers.
struct TGateway;

// Needs gw.toc_socket, gw.init_done_timer and gw.auto_reply_timer to exist.
void attach_toc_handlers(TGateway& gw);
