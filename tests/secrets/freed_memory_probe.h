#pragma once
// For the programs that look into memory the code under test gives back: while armed, every
// block freed through the global operator delete is searched for the markers, and a frame can
// look at what deeper calls left on the stack below it.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace probe {

inline constexpr char kMarker[] = "pw-4B1D-secret";

// The byte strings searched for: kMarker unless a case names its own forms (say, encoded).
// Built in place on the heap, so that looking leaves no copy of its own on the stack.
void look_for(std::initializer_list<std::string_view> forms);
extern bool armed;
extern int leaks;  // freed blocks that still held a marker

struct Armed {
  Armed() {
    leaks = 0;
    armed = true;
  }
  ~Armed() { armed = false; }
};

// Whether a marker lies in the stack area just below the caller's frame, where the calls the
// caller made before kept their locals.
bool stack_below_holds_marker();

bool holds_marker(std::string_view bytes);

}  // namespace probe
