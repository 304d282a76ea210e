#pragma once
// The program's one exception boundary. Every place where nothing may escape (a handler the
// platform calls, an entry point of the host interface, the library's load and unload
// hooks, a command whose failure is dropped) runs its body through guard().
#include <exception>
#include <string_view>

namespace platform {

// Runs `body`; what escapes it is handed to `report` as a text, and whatever escapes `report`
// is dropped. True when the body ran to its end.
template <class Report, class Body>
bool guard(Report&& report, Body&& body) noexcept {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    try {
      report(std::string_view(e.what()));
    } catch (...) {
    }
  } catch (...) {
    try {
      report(std::string_view("unknown exception"));
    } catch (...) {
    }
  }
  return false;
}

}  // namespace platform
