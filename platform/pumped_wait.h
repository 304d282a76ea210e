#pragma once
// Waiting while the thread keeps handling its messages, on any backend: a pump point
// (docs/ARCHITECTURE.md, "Single thread, re-entrant").
#include <cstdint>

#include "platform/platform.h"

// Waits more than `ms` milliseconds of tick count while the thread keeps processing its
// messages: every event that falls due meanwhile is handled before it returns. It sleeps
// between messages instead of spinning. A stop request, made before or meanwhile, ends it at
// once.
inline void pumped_wait(platform::Platform& platform, std::uint32_t ms) {
  const std::uint32_t start = platform.tick_count();
  for (;;) {
    if (platform.stopping()) return;
    platform.process_messages();
    if (platform.stopping()) return;
    const std::uint32_t elapsed = platform.tick_count() - start;
    if (elapsed > ms) return;
    // Sleep until the next message or until the tick has passed the deadline.
    platform.wait_for_message(ms - elapsed + 1);
  }
}
