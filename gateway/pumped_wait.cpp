#include "gateway/pumped_wait.h"

#include "gateway/gateway.h"

void pumped_wait(TGateway& gw, std::uint32_t ms) {
  auto& platform = *gw.platform;
  const std::uint32_t start = platform.tick_count();
  for (;;) {
    platform.process_messages();
    const std::uint32_t elapsed = platform.tick_count() - start;
    if (elapsed > ms) return;
    // Sleep until the next message or until the tick has passed the deadline.
    platform.wait_for_message(ms - elapsed + 1);
  }
}
