#pragma once
// Hooks the TOC side to its components: the TOC socket's four events and the two timers.
struct toc_state;

// Needs toc_socket, init_done_timer, auto_reply_timer and idle_timer to exist.
void attach_toc_handlers(toc_state& toc);
