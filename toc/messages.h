#pragma once
// The TOC socket's read handler and what it does with each server message.
struct toc_state;

void toc_read_handler(toc_state& toc);
// auto_reply_timer's handler: stops the timer.
void auto_reply_timer_fired(toc_state& toc);
