#include "fixture.h"

#include <thread>

namespace contract {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

PlatformFixture::PlatformFixture()
    : owned_(make_backend([this](std::string_view message) { reports.emplace_back(message); })),
      platform(*owned_) {}

void PlatformFixture::pump_for(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    platform.process_messages();
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
    platform.wait_for_message(static_cast<std::uint32_t>(left));
  }
}

}  // namespace contract
