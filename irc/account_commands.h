#pragma once
// Channel commands about the account as the server keeps it: the saved buddy list, and
// warnings. Each takes the whole line as received (line end removed) and is guarded.
#include <string>

struct irc_state;
struct toc_state;

// BUDDIES: the saved list as notices, each group with its buddies and who of them is online,
// then the permit/deny mode and lists.
void channel_buddies(irc_state& irc, const toc_state& toc, const std::string& line);
// WARN <name> [anon]: toc_evil; the server's answer comes as a notice of its own.
void channel_warn(irc_state& irc, toc_state& toc, const std::string& line);
