#pragma once
// The commands the user types into the contact-list channel. Each takes the whole line as
// received (line end removed); the arguments sit at fixed positions behind the command word.
// The list commands are guarded: a failure drops the command (the platform's error report
// still gets a line) and the dispatcher goes on with the next line.
#include <string>

struct irc_state;
struct toc_state;

void channel_help(irc_state& irc, const std::string& line);
// Stores the name and the roasted password and opens the TOC connection. Every copy of the
// plain password it makes is wiped; the caller wipes the line.
void channel_connect(irc_state& irc, toc_state& toc, const std::string& line);
// Opens the TOC connection with the login set: the topic says where to, as for CONNECT.
void begin_sign_on(irc_state& irc, toc_state& toc);
void channel_disconnect(irc_state& irc, toc_state& toc, const std::string& line);
void channel_add_buddy(irc_state& irc, toc_state& toc, const std::string& line);
void channel_remove_buddy(irc_state& irc, toc_state& toc, const std::string& line);
void channel_permit(irc_state& irc, toc_state& toc, const std::string& line);
void channel_deny(irc_state& irc, toc_state& toc, const std::string& line);
