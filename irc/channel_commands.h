#pragma once
// The commands the user types into the contact-list channel. Each takes the whole line as
// received (line end removed); the arguments sit at fixed positions behind the command word.
// The list commands are guarded: a failure drops the command (the platform's error report
// still gets a line) and the dispatcher goes on with the next line.
#include <string>

struct irc_state;
struct toc_state;

void channel_help(irc_state& irc, const std::string& line);
// CONNECT's words as the command takes them: the screen name up to the first space, the
// password all after it (the caller wipes it), and how many bytes of the line stand before
// the name.
struct connect_words {
  std::string name;
  std::string password;
  long skipped = 0;
};
connect_words connect_arguments(const irc_state& irc, const std::string& line);
// The line as a log may show it: everything up to the screen name as it stands, then ***
// where the password was.
std::string connect_line_shown(const irc_state& irc, const std::string& line);
// Stores the name and the roasted password and opens the TOC connection; a name that is no
// screen name gets a notice instead. Every copy of the plain password it makes is wiped; the
// caller wipes the line.
void channel_connect(irc_state& irc, toc_state& toc, const std::string& line);
// Opens the TOC connection with the login set: the topic says where to, as for CONNECT.
void begin_sign_on(irc_state& irc, toc_state& toc);
void channel_disconnect(irc_state& irc, toc_state& toc, const std::string& line);
void channel_add_buddy(irc_state& irc, toc_state& toc, const std::string& line);
void channel_remove_buddy(irc_state& irc, toc_state& toc, const std::string& line);
void channel_permit(irc_state& irc, toc_state& toc, const std::string& line);
void channel_deny(irc_state& irc, toc_state& toc, const std::string& line);
