#pragma once
// The client's questions answered from the gateway's own state: WHOIS and ISON from the buddy
// table, AWAY on both sides, PING. Each takes the whole line as received (line end removed)
// and cuts its arguments by count, so a short or odd line gives short fields, never a fault.
#include <string>

struct irc_state;
struct toc_state;

void query_whois(irc_state& irc, toc_state& toc, const std::string& line);
void query_ison(irc_state& irc, toc_state& toc, const std::string& line);
void query_away(irc_state& irc, toc_state& toc, const std::string& line);
void query_ping(irc_state& irc, const std::string& line);
