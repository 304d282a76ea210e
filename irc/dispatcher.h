#pragma once
// The IRC client's read handler: cuts the received bytes into lines and acts on each.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/byte_queue.h"

namespace platform {
class ServerConnection;
}
struct irc_state;
struct toc_state;

// What a line's handler gets: both sides, the client's connection and the line (line end
// removed; the handler may wipe it).
struct irc_line {
  irc_state& irc;
  toc_state& toc;
  platform::ServerConnection& connection;
  std::string& line;
  // Where the line's bytes lay in irc_buffer, line feed and dropped bytes included, so that a
  // handler can wipe that copy.
  text::ByteQueue::Mark taken_at{};
  std::size_t taken_bytes = 0;
};

// One kind of line: its prefix, compared without regard to case with the line's start (behind
// "PRIVMSG <channel> :" when `in_channel`), an extra condition or none, and its handler.
// `shown` is the line as a log may show it when it carries a secret; nullptr when it carries
// none.
struct irc_dispatch_entry {
  std::string_view prefix;
  bool in_channel;
  bool (*applies)(const irc_line& line);
  void (*handle)(irc_line& line);
  std::string (*shown)(const irc_line& line) = nullptr;
};

// The kinds of line in the order they are tested; the first that matches handles the line.
// A line no entry matches is ignored without an answer.
std::span<const irc_dispatch_entry> irc_dispatch_table();

// The count of characters the user typed: in UTF-8 a character may take several bytes.
std::size_t characters_of(const toc_state& toc, std::string_view text);

// The listener's client-read handler. Appends what waits on the connection to irc_buffer and
// handles every complete line; its pump points (the top of each line, the wait after a PART)
// may enter it again (docs/ARCHITECTURE.md). Instant messages are not waited for here: they
// join the pacing queue of the TOC side (toc/pacing.h).
void irc_read_handler(irc_state& irc, toc_state& toc, platform::ServerConnection& connection);
