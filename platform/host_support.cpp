// What the host's message loop does the same on every system.
#include "platform/host_support.h"

#include <cstdio>
#include <string_view>

#include "platform/guard.h"

namespace platform::host {

void MessageLoop::note_stop() {
  if (stop_requested_) return;
  stop_requested_ = true;
  if (!on_stop_) return;
  // It runs inside a handler of the loop (a signal's, or a window procedure's): nothing may
  // leave it.
  platform::guard(
      [](std::string_view message) {
        std::fprintf(stderr, "gatelink: %.*s\n", static_cast<int>(message.size()), message.data());
      },
      on_stop_);
}

}  // namespace platform::host
