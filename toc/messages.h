#pragma once
// The TOC socket's read handler and what it does with each server message.
struct TGateway;

void toc_read_handler(TGateway& gw);
// auto_reply_timer's handler: stops the timer.
void auto_reply_timer_fired(TGateway& gw);
