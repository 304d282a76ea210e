#include "fixture.h"

namespace contract {

PlatformFixture::PlatformFixture()
    : owned_(make_backend([this](std::string_view message) { reports.emplace_back(message); })),
      platform(*owned_) {}

void PlatformFixture::pump_for(int ms) {
  const double until = wall_ms() + ms;
  for (;;) {
    platform.process_messages();
    const double now = wall_ms();
    if (now >= until) return;
    platform.wait_for_message(static_cast<std::uint32_t>(until - now) + 1);
  }
}

}  // namespace contract
