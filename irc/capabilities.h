#pragma once
// IRCv3 capability negotiation: CAP LS, REQ, LIST and END.
#include <string>

struct irc_state;
struct toc_state;

// Handles one CAP line (as the dispatcher hands it on). CAP LS or REQ before registration
// holds the welcome back until CAP END; END then registers a client whose NICK came meanwhile.
void negotiate_capabilities(irc_state& irc, const toc_state& toc, const std::string& line);
