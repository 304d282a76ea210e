#include "platform/posix/posix_timer.h"

#include <functional>

namespace platform::posix {

PosixTimer::PosixTimer(EventLoop& loop) : loop_(loop), id_(loop.add_timer(*this)) {}

PosixTimer::~PosixTimer() { loop_.remove_timer(id_); }

void PosixTimer::rearm() {
  if (enabled_)
    loop_.arm_timer(id_, interval_);
  else
    loop_.disarm_timer(id_);
}

void PosixTimer::set_interval(std::uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  rearm();
}

void PosixTimer::set_enabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  rearm();
}

void PosixTimer::on_timer_due() {
  // A copy: the handler may destroy this timer, and with it on_timer.
  std::function<void()> handler = on_timer;
  if (handler) loop_.guarded(handler);
}

}  // namespace platform::posix
