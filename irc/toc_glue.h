#pragma once
// What the TOC side reports, shown to the IRC client: the one place where buddies become
// channel members, instant messages become PRIVMSGs and the connection's state becomes the
// channel topic.
#include "toc/callbacks.h"

struct irc_state;

// The callback table for the TOC side, every entry showing its event to `irc`'s client.
toc_callbacks irc_toc_callbacks(irc_state& irc);
