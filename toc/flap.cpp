#include "toc/flap.h"

#include "text/bytes.h"
#include "toc/toc_state.h"

namespace {

constexpr std::size_t kMaxData = 0xFFFF;
// The SIGNON body puts 8 bytes (version, TLV tag, name length) before the name.
constexpr std::size_t kSignonPrefix = 8;

void put_u16(std::string& out, std::size_t value) {
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

std::uint16_t get_u16(std::string_view s, std::size_t at) {
  const auto hi = at < s.size() ? static_cast<unsigned char>(s[at]) : 0u;
  const auto lo = at + 1 < s.size() ? static_cast<unsigned char>(s[at + 1]) : 0u;
  return static_cast<std::uint16_t>((hi << 8) | lo);
}

}  // namespace

std::string make_flap_frame(std::int32_t& flap_seq, std::uint8_t type, std::string_view data) {
  // The number is spent here, whether or not the frame is ever sent.
  // Any counter outside 0 to 65534 starts again at 0, without computing past the int's range.
  const std::int32_t seq = flap_seq >= 0 && flap_seq < 0xFFFF ? flap_seq + 1 : 0;
  flap_seq = seq;

  // A length field of 16 bits cannot describe more; cutting the data keeps the stream in
  // step with the header instead of letting the server read garbage as the next frame.
  const std::size_t room = type == flap::kSignon ? kMaxData - kSignonPrefix : kMaxData;
  if (data.size() > room) data = data.substr(0, room);

  std::string frame;
  frame.reserve(flap::kHeaderSize + kSignonPrefix + data.size());
  frame += '*';
  frame += static_cast<char>(type);
  put_u16(frame, static_cast<std::size_t>(seq));
  if (type == flap::kSignon) {
    put_u16(frame, data.size() + kSignonPrefix);
    frame.append("\x00\x00\x00\x01\x00\x01", 6);
    put_u16(frame, data.size());
  } else {
    put_u16(frame, data.size());
  }
  frame.append(data);
  return frame;
}

void toc_send(toc_state& toc, std::string_view bytes) {
  // A paused server gets nothing, not even later: the bytes are dropped, not queued.
  if (toc.toc_paused || toc.toc_socket == nullptr) return;
  toc.toc_socket->send(bytes);
}

void toc_send_frame(toc_state& toc, std::uint8_t type, std::string_view data,
                    std::string_view shown) {
  std::string frame = make_flap_frame(toc.flap_seq, type, data);
  if (!toc.toc_paused && toc.toc_socket != nullptr && toc.platform &&
      toc.platform->traffic_watched())
    toc.platform->watch_toc_frame(false, type, toc.flap_seq, shown);
  toc_send(toc, frame);
  text::wipe(frame);
}

void toc_send_command(toc_state& toc, std::string_view command) {
  // The NUL ends the command: one inside would end it early and make the rest a command of
  // its own.
  std::string data;
  data.reserve(command.size() + 1);
  for (const char c : command)
    if (c != '\0') data += c;
  toc_send_frame(toc, flap::kData, data + '\0', data);
}

flap_frame read_flap_header(std::string_view buffer) {
  flap_frame frame;
  frame.type = buffer.size() > 1 ? static_cast<std::uint8_t>(buffer[1]) : 0;
  frame.seq = get_u16(buffer, 2);
  frame.length = get_u16(buffer, 4);
  if (buffer.size() > flap::kHeaderSize)
    frame.data = std::string(buffer.substr(flap::kHeaderSize, frame.length));
  return frame;
}

std::optional<flap_frame> take_flap_frame(text::ByteQueue& buffer) {
  const std::string_view bytes = buffer.view();
  if (bytes.size() < flap::kHeaderSize) return std::nullopt;
  const auto type = static_cast<std::uint8_t>(bytes[1]);
  const std::size_t whole = flap::kHeaderSize + get_u16(bytes, 4);
  // SIGNOFF ends the connection whatever follows, so it does not wait for its data; its
  // handling empties the whole buffer.
  if (type == flap::kSignoff) return read_flap_header(bytes);
  if (bytes.size() < whole) return std::nullopt;
  flap_frame frame = read_flap_header(bytes.substr(0, whole));
  buffer.consume(whole);
  return frame;
}

std::string flap_message_text(const flap_frame& frame) {
  std::string_view text(frame.data);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return std::string(text);
}
