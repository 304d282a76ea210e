#pragma once
// TOC's FLAP frames as the tests build and read them: byte by byte, independently of the
// program's own framing, so that a fault there cannot hide in what a test expects.
#include <string>
#include <string_view>

namespace test_support {

// Two bytes, high byte first: a sequence number or a length in a frame's header.
std::string u16(unsigned v);

// '*', the type, the sequence number, the data's length, the data.
std::string flap_frame(unsigned type, unsigned seq, std::string_view data);
// The SIGNON frame a server opens with: FLAP version 1.
std::string signon_frame(unsigned seq);
// A DATA frame with `text` and the NUL after it: every command a client sends ends so, and
// some servers end their messages so too.
std::string data_frame(unsigned seq, std::string_view text);

// Removes the first frame from `bytes` and returns it whole; "" while it is not complete.
std::string take_frame(std::string& bytes);

}  // namespace test_support
