#pragma once
// A fresh Win32Platform whose reports are kept, a bounded pump, and the clocks the cases
// measure with.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/win32_platform.h"

namespace win32_test {

double wall_ms();
// Processor time of the whole process so far (GetProcessTimes), in milliseconds.
double cpu_ms();
// True when the program runs under wine, whose WinSock differs from Windows' in places.
bool under_wine();

class PlatformFixture {
 public:
  PlatformFixture();
  std::vector<std::string> reports;
  platform::win32::Win32Platform platform;

  // Processes messages until `done` holds or `limit_ms` has passed. Returns `done()`.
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
  // What gateway code does in a pumped wait: process, then wait for the next message or the
  // deadline, until more than `ms` has passed.
  void pumped_wait(std::uint32_t ms);
};

}  // namespace win32_test
