#pragma once
#include <cstdint>
#include <functional>

#include "platform/component.h"

namespace platform {

// A timer of the user-interface thread. While enabled it fires every `interval` ms, counting
// its first interval from the moment it was enabled (or its interval last changed), and only
// while the thread processes messages. A missed period is not made up: one tick per round.
class Timer : public Component {
 public:
  std::function<void()> on_timer;

  virtual void set_interval(std::uint32_t ms) = 0;
  virtual std::uint32_t interval() const = 0;
  virtual void set_enabled(bool enabled) = 0;
  virtual bool enabled() const = 0;
};

}  // namespace platform
