#pragma once
// An IRC line as RFC 1459 and IRCv3 message-tags read it: tags, an optional source, the
// command and its parameters. Every malformed line still reads as something (at worst an empty
// command), so a reader's caller never has to guard the cut.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct irc_message {
  // Tag names and values, escapes in the values decoded; a tag without "=" has an empty value.
  std::vector<std::pair<std::string, std::string>> tags;
  std::string source;   // without its colon; empty when the line has none
  std::string command;  // as typed
  std::vector<std::string> params;
  // The last parameter was written with its colon (it may hold spaces, or be empty).
  bool trailing = false;
};

// The line without its line end. Runs of spaces count as one; a trailing parameter may stand
// with or without its colon.
irc_message read_irc_message(std::string_view line);

// Overwrites every text the message holds (a CONNECT carries a password).
void wipe(irc_message& message);
