#include "platform/sim/sim_timer.h"

#include <utility>

#include "platform/sim/sim_platform.h"

namespace platform::sim {

SimTimer::SimTimer(std::shared_ptr<TimerState> state) : state_(std::move(state)) {
  state_->timer = this;
}

SimTimer::~SimTimer() { state_->timer = nullptr; }

// The first interval counts from now.
void SimTimer::restart() {
  if (state_->sim != nullptr) state_->due = state_->sim->elapsed() + state_->interval;
}

void SimTimer::set_interval(std::uint32_t ms) {
  if (ms == state_->interval) return;
  state_->interval = ms;
  if (state_->enabled) restart();
}

void SimTimer::set_enabled(bool enabled) {
  if (enabled == state_->enabled) return;
  state_->enabled = enabled;
  if (enabled) restart();
}

}  // namespace platform::sim
