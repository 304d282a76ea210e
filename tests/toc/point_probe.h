#pragma once
// Stands between the gateway and its sim backend and counts every time the gateway lets
// messages run; at the chosen count it runs a test's action right there, as if that event
// had just been delivered. Everything else goes straight through to the sim.
#include <cstdint>
#include <functional>

#include "platform/sim/sim_platform.h"
#include "tests/support/forwarding_platform.h"

namespace toc_test {

class PointProbe : public test_support::ForwardingPlatform {
 public:
  explicit PointProbe(platform::sim::SimPlatform& sim) : ForwardingPlatform(sim), sim_(sim) {}

  int points = 0;
  int fire_at = 0;  // 0: never
  std::function<void()> action;

  void process_messages() override {
    ++points;
    if (points == fire_at && action) sim_.guarded(action);
    sim_.process_messages();
  }

 private:
  platform::sim::SimPlatform& sim_;
};

}  // namespace toc_test
