#pragma once
#include "platform/posix/event_loop.h"
#include "platform/timer_logic.h"

namespace platform::posix {

// A deadline of the poll loop.
class PosixTimer final : public TimerLogic, private TimerClient {
 public:
  explicit PosixTimer(EventLoop& loop);
  ~PosixTimer() override;

 private:
  void on_timer_due() override { fire(); }
  void rearm() override;

  EventLoop& loop_;
  EventLoop::Id id_;
};

}  // namespace platform::posix
