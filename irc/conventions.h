#pragma once
// The answers to what today's IRC clients ask a server, beyond the lines the gateway is
// built around: JOIN and INVITE of chat rooms, NAMES, WHO, MODE, TOPIC, LIST, USERHOST, LUSERS
// and MOTD (for the contact-list channel and the rooms), and 421 for a
// command it does not know, said only to a client that negotiated capabilities.
#include <string>

struct irc_state;
struct toc_state;

// 353 (as many as the members need) and 366 for the contact-list channel.
void send_names(irc_state& irc, const toc_state& toc);
// 375, 372 ..., 376 for a CAP client; the 376 alone for the host's component.
void send_motd(irc_state& irc);

// A line of the registered client that no kind of line of the dispatcher took.
void answer_convention(irc_state& irc, toc_state& toc, const std::string& line);
