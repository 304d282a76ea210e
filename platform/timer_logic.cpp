#include "platform/timer_logic.h"

#include <functional>

namespace platform {

void TimerLogic::set_interval(std::uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  rearm();
}

void TimerLogic::set_enabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  rearm();
}

void TimerLogic::fire() {
  // A copy: the handler may destroy this timer, and with it on_timer.
  std::function<void()> handler = on_timer;
  if (handler) platform_.guarded(handler);
}

}  // namespace platform
