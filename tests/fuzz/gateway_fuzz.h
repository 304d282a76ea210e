#pragma once
// The gateway fuzz targets' input format, shared with the seed writer so that the seeds are
// real schedules. An input is a variant byte, then steps: an opcode byte and its operands.
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_input.h"

namespace fuzz {

// The first byte of an irc_read input.
namespace irc_variant {
inline constexpr std::uint8_t kRegistered = 1;  // NICK and USER already in
inline constexpr std::uint8_t kSignedOn = 2;    // signed on to TOC, bob and carol listed
inline constexpr std::uint8_t kCap = 4;         // the client opened with CAP LS
}  // namespace irc_variant

// irc_read steps (opcode % kIrcOps).
namespace irc_op {
inline constexpr std::uint8_t kClientBytes = 0;  // u16 length, bytes: one client read
inline constexpr std::uint8_t kTime = 1;         // byte: that many times 50 ms idle
inline constexpr std::uint8_t kServerEvent = 2;  // byte: one of kServerEvents
inline constexpr std::uint8_t kClientLeaves = 3;
inline constexpr std::uint8_t kClientReturns = 4;  // a new client, NICK joe
inline constexpr std::uint8_t kCount = 5;
}  // namespace irc_op

// What a TOC server may send or do while a client talks, for irc_read.
inline constexpr std::string_view kServerEvents[] = {
    "IM_IN:bob:F:hello <b>there</b>",
    "IM_IN:carol:T:away reply",
    "UPDATE_BUDDY:bob:T:0:1000:0: O",
    "UPDATE_BUDDY:bob:F:0:0:0: O",
    "UPDATE_BUDDY:dave:T:0:1000:5: OU",
    "ERROR:901:bob",
    "ERROR:980",
    "EVILED:10:",
    "CONFIG:m 1\ng Buddies\nb bob\nb carol\n",
    "SIGN_ON:TOC1.0",
    "NICK:Alice",
    "PAUSE",
    "",  // the server closes
    "",  // the server resets
};
inline constexpr std::size_t kServerEventCount = sizeof(kServerEvents) / sizeof(kServerEvents[0]);

// toc_read steps (opcode % kTocOps).
namespace toc_op {
inline constexpr std::uint8_t kServerBytes = 0;  // u16 length, bytes: one read of the socket
inline constexpr std::uint8_t kEnding = 1;       // byte: close, reset or error
inline constexpr std::uint8_t kTime = 2;         // byte: that many times 50 ms idle
inline constexpr std::uint8_t kReconnect = 3;    // a new connect, answered, if none is open
inline constexpr std::uint8_t kClientAway = 4;   // the client leaves and comes back
inline constexpr std::uint8_t kCount = 5;
}  // namespace toc_op

// Everything a client received must be whole lines: CR LF at the end, no CR or LF within.
inline void check_lines(std::string_view received, std::string_view what) {
  std::size_t start = 0;
  while (start < received.size()) {
    const auto lf = received.find('\n', start);
    if (lf == std::string_view::npos)
      fail(std::string(what) + ": a line without CR LF", received.substr(start));
    const std::string_view line = received.substr(start, lf + 1 - start);
    if (line.size() < 2 || line[line.size() - 2] != '\r' ||
        line.substr(0, line.size() - 2).find('\r') != std::string_view::npos)
      fail(std::string(what) + ": a line with a bare CR or LF", line);
    start = lf + 1;
  }
}

}  // namespace fuzz
