#pragma once
struct irc_state;
struct toc_state;

// The registration answer to the client's NICK (irc_nick set), then the welcome. A CAP client
// gets what servers send (001 to 005, the message of the day); the host's component the four
// replies it has always read.
void send_registration(irc_state& irc, const toc_state& toc);

// Joins the registered client to the contact-list channel: names, status topic, the channel's
// notices, the online buddies, and whatever was kept while no client was connected.
void send_welcome(irc_state& irc, const toc_state& toc);
