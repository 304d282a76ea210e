#pragma once
// FLAP framing: the frames on the TOC connection, the outgoing sequence counter, the one send
// path to the TOC socket and the cutting of received bytes into frames.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/byte_queue.h"

struct toc_state;

namespace flap {
inline constexpr std::uint8_t kSignon = 1;
inline constexpr std::uint8_t kData = 2;
inline constexpr std::uint8_t kSignoff = 4;
inline constexpr std::size_t kHeaderSize = 6;
}  // namespace flap

struct flap_frame {
  std::uint8_t type = 0;
  std::uint16_t seq = 0;
  std::uint16_t length = 0;  // as the header says
  std::string data;          // the data present, at most `length` bytes
};

// Advances the sequence counter `seq` (65535 wraps to 0) and returns the whole frame.
std::string make_flap_frame(std::int32_t& seq, std::uint8_t type, std::string_view data);
// Writes the bytes to the TOC socket unless the server has paused the connection.
void toc_send(toc_state& toc, std::string_view bytes);
// Frames `command` + NUL as DATA and sends it: the two steps every TOC command takes.
void toc_send_command(toc_state& toc, std::string_view command);
// Frames `data` as `type` and sends it, telling the platform's watch the frame with `shown`
// as its data: the data less what is secret in it (a DATA frame's text without its NUL). The
// frame is wiped once sent.
void toc_send_frame(toc_state& toc, std::uint8_t type, std::string_view data,
                    std::string_view shown);
// Type, sequence and length of the first six bytes, and the data present after them.
flap_frame read_flap_header(std::string_view buffer);
// The next frame of `buffer`, taken out of it (a SIGNOFF is handed over at once and left in
// place); nothing when no frame is complete yet.
std::optional<flap_frame> take_flap_frame(text::ByteQueue& buffer);
// The message text of a received DATA frame: its data less the NUL bytes some servers put at
// its end.
std::string flap_message_text(const flap_frame& frame);
