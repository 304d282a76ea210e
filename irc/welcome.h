#pragma once
struct irc_state;
struct toc_state;

// Joins the registered client to the contact-list channel: names, status topic, the channel's
// notices, the online buddies, and whatever was kept while no client was connected.
void send_welcome(irc_state& irc, const toc_state& toc);
