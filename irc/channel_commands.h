#pragma once
// The commands the user types into the contact-list channel. Each takes the whole line as
// received (line end removed); the arguments sit at fixed positions behind the command word.
#include <string>

struct TGateway;

void channel_help(TGateway& gw, const std::string& line);
// Stores the name and the roasted password and opens the TOC connection. Every copy of the
// plain password it makes is wiped; the caller wipes the line.
void channel_connect(TGateway& gw, const std::string& line);
void channel_disconnect(TGateway& gw, const std::string& line);
void channel_add_buddy(TGateway& gw, const std::string& line);
void channel_remove_buddy(TGateway& gw, const std::string& line);
void channel_permit(TGateway& gw, const std::string& line);
void channel_deny(TGateway& gw, const std::string& line);
