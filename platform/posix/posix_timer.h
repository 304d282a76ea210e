#pragma once
#include <cstdint>

#include "platform/posix/event_loop.h"
#include "platform/timer.h"

namespace platform::posix {

// Created disabled with an interval of 1000 ms; an interval of 0 never fires. Enabling an
// enabled timer, or setting the interval it already has, changes nothing; any real change
// starts the count afresh.
class PosixTimer final : public Timer, private TimerClient {
 public:
  explicit PosixTimer(EventLoop& loop);
  ~PosixTimer() override;

  void set_interval(std::uint32_t ms) override;
  std::uint32_t interval() const override { return interval_; }
  void set_enabled(bool enabled) override;
  bool enabled() const override { return enabled_; }

 private:
  void on_timer_due() override;
  void rearm();

  EventLoop& loop_;
  EventLoop::Id id_;
  std::uint32_t interval_ = 1000;
  bool enabled_ = false;
};

}  // namespace platform::posix
