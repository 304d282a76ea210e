#pragma once
// The client's questions answered from the gateway's own state: WHOIS and ISON from the buddy
// table, AWAY on both sides, PING. Each takes the whole line as received (line end removed)
// and cuts its arguments by count, so a short or odd line gives short fields, never a fault.
#include <string>

struct TGateway;

void query_whois(TGateway& gw, const std::string& line);
void query_ison(TGateway& gw, const std::string& line);
void query_away(TGateway& gw, const std::string& line);
void query_ping(TGateway& gw, const std::string& line);
