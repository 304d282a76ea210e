#pragma once
// What the TOC side reports of chat rooms, shown to the IRC client as channels.
#include "toc/callbacks.h"

struct irc_state;

// Fills the room entries of the callback table.
void add_room_callbacks(toc_callbacks& table, irc_state& irc);
