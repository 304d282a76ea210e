#pragma once
// A fresh platform of the backend under test whose error reports are kept, and a bounded pump.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"

namespace contract {

inline double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleep_ms(int ms);

class PlatformFixture {
 public:
  PlatformFixture();
  // Reports arrive while the fixture lives; the components of a case go before the platform.
  std::vector<std::string> reports;

 private:
  std::unique_ptr<platform::Platform> owned_;

 public:
  platform::Platform& platform;

  // Processes messages, sleeping between rounds, until `done` holds or `limit_ms` has passed
  // (a guard against a hanging test, not a measurement). Returns `done()`.
  template <class Pred>
  bool pump_until(Pred done, int limit_ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= until) return done();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
      platform.wait_for_message(static_cast<std::uint32_t>(left));
      platform.process_messages();
    }
    return true;
  }
  // Processes messages for about `ms` milliseconds.
  void pump_for(int ms);
};

}  // namespace contract
