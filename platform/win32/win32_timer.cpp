#include "platform/win32/win32_timer.h"

#include <functional>
#include <string>

namespace platform::win32 {

Win32Timer::~Win32Timer() {
  if (id_ != 0) window_.disarm_timer(id_);
}

void Win32Timer::rearm() {
  if (id_ != 0) window_.disarm_timer(id_);
  id_ = 0;
  if (!enabled_ || interval_ == 0) return;
  id_ = window_.arm_timer(*this, interval_);
  if (id_ == 0) window_.report("cannot start a timer (system error " + std::to_string(::GetLastError()) + ")");
}

void Win32Timer::set_interval(std::uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  rearm();
}

void Win32Timer::set_enabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  rearm();
}

void Win32Timer::on_timer_due() {
  // A copy: the handler may destroy this timer, and with it on_timer.
  std::function<void()> handler = on_timer;
  if (handler) window_.guarded(handler);
}

}  // namespace platform::win32
