#include "tests/support/toc_frames.h"

namespace test_support {

namespace {
constexpr std::size_t kHeader = 6;
}  // namespace

std::string u16(unsigned v) {
  return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

std::string flap_frame(unsigned type, unsigned seq, std::string_view data) {
  std::string out;
  out.reserve(kHeader + data.size());
  out += '*';
  out += static_cast<char>(type);
  out += u16(seq);
  out += u16(static_cast<unsigned>(data.size()));
  out.append(data);
  return out;
}

std::string signon_frame(unsigned seq) {
  return flap_frame(1, seq, std::string_view("\0\0\0\x01", 4));
}

std::string data_frame(unsigned seq, std::string_view text) {
  std::string data;
  data.reserve(text.size() + 1);
  data.append(text);
  data += '\0';
  return flap_frame(2, seq, data);
}

std::string take_frame(std::string& bytes) {
  if (bytes.size() < kHeader) return "";
  const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(bytes[4]) << 8 |
                                                      static_cast<unsigned char>(bytes[5]));
  if (bytes.size() < kHeader + length) return "";
  std::string out = bytes.substr(0, kHeader + length);
  bytes.erase(0, kHeader + length);
  return out;
}

}  // namespace test_support
