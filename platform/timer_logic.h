#pragma once
// The timer's settings, the same on every backend: what counts as a change, and the handler
// call. A backend supplies only how the count is started afresh or stopped.
#include <cstdint>

#include "platform/platform.h"
#include "platform/timer.h"

namespace platform {

// Created disabled with an interval of 1000 ms; an interval of 0 never fires. Enabling an
// enabled timer, or setting the interval it already has, changes nothing; any real change
// starts the count afresh.
class TimerLogic : public Timer {
 public:
  void set_interval(std::uint32_t ms) final;
  std::uint32_t interval() const final { return interval_; }
  void set_enabled(bool enabled) final;
  bool enabled() const final { return enabled_; }

 protected:
  explicit TimerLogic(Platform& platform) : platform_(platform) {}

  // The settings changed: start the count afresh from now, or stop it when disabled.
  virtual void rearm() = 0;
  // One tick fell due.
  void fire();

 private:
  Platform& platform_;
  std::uint32_t interval_ = 1000;
  bool enabled_ = false;
};

}  // namespace platform
