#pragma once
// A fresh platform of the backend under test whose error reports are kept, and a bounded pump.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"

namespace contract {

// The clock the cases go by, in milliseconds, and time passing while the thread does
// something else (no message is processed): the system's steady clock and a real sleep on the
// real backends, the virtual clock on sim.
double wall_ms();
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
    const double until = wall_ms() + limit_ms;
    while (!done()) {
      const double now = wall_ms();
      if (now >= until) return done();
      platform.wait_for_message(static_cast<std::uint32_t>(until - now) + 1);
      platform.process_messages();
    }
    return true;
  }
  // Processes messages for about `ms` milliseconds.
  void pump_for(int ms);
};

}  // namespace contract
