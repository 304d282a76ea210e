#include "text/scramble.h"

std::string unscramble(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto key = static_cast<unsigned char>((i + 1) & 0xFF);
    out.push_back(static_cast<char>(static_cast<unsigned char>(text[i]) ^ key));
  }
  return out;
}
