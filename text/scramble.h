#pragma once
// Texts kept scrambled in the program, so that no plain copy of them is stored.
#include <string>

// XORs the byte at 1-based position i with the low 8 bits of i. Its own inverse; keeps the
// length.
std::string unscramble(const std::string& text);
