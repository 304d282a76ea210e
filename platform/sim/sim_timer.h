#pragma once
// The sim backend's timer: a deadline on the virtual clock, fired by SimPlatform while the
// program processes messages.
#include <cstdint>
#include <memory>

#include "platform/timer.h"

namespace platform::sim {

class SimPlatform;
class SimTimer;

// What the platform keeps of a timer; outlives the timer object so that a timer destroyed by
// its own handler leaves nothing dangling.
struct TimerState {
  SimPlatform* sim = nullptr;  // null once the platform is gone
  SimTimer* timer = nullptr;   // null once the timer is destroyed
  std::uint32_t interval = 1000;
  bool enabled = false;
  std::uint64_t due = 0;  // virtual elapsed ms of the next tick, while enabled
  std::uint64_t fired = 0;

  bool armed() const { return timer != nullptr && enabled && interval > 0; }
};

// Created disabled with an interval of 1000 ms. An interval of 0 never fires.
class SimTimer : public Timer {
 public:
  explicit SimTimer(std::shared_ptr<TimerState> state);
  ~SimTimer() override;

  void set_interval(std::uint32_t ms) override;
  std::uint32_t interval() const override { return state_->interval; }
  void set_enabled(bool enabled) override;
  bool enabled() const override { return state_->enabled; }

  // How many times the handler has been called.
  std::uint64_t fired_count() const { return state_->fired; }

 private:
  void restart();
  std::shared_ptr<TimerState> state_;
};

}  // namespace platform::sim
