#pragma once
// Texts kept scrambled in the program, so that no plain copy of them is stored.
#include <cstddef>
#include <string>

// XORs the byte at 1-based position i with the low 8 bits of i. Its own inverse; keeps the
// length.
std::string unscramble(const std::string& text);

// A text scrambled while compiling, for texts made of a build's values (the version): only
// the scrambled bytes reach the program.
template <std::size_t N>
struct scrambled_literal {
  char bytes[N - 1]{};
  consteval explicit scrambled_literal(const char (&plain)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i)
      bytes[i] = static_cast<char>(static_cast<unsigned char>(plain[i]) ^ ((i + 1) & 0xFF));
  }
  std::string text() const { return std::string(bytes, N - 1); }
};
