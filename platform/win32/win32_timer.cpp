#include "platform/win32/win32_timer.h"

#include <string>

namespace platform::win32 {

Win32Timer::~Win32Timer() {
  if (id_ != 0) window_.disarm_timer(id_);
}

void Win32Timer::rearm() {
  if (id_ != 0) window_.disarm_timer(id_);
  id_ = 0;
  if (!enabled() || interval() == 0) return;
  id_ = window_.arm_timer(*this, interval());
  if (id_ == 0)
    window_.platform().report_quietly("cannot start a timer (system error " +
                                      std::to_string(::GetLastError()) + ")");
}

}  // namespace platform::win32
