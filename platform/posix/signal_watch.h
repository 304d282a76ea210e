#pragma once
// Signals as messages of the loop: the signal handler only writes the signal's number into a
// pipe, and the loop delivers it to the program's handler like any other event.
#include <csignal>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/posix/event_loop.h"

namespace platform::posix {

class SignalWatch final : private Watcher {
 public:
  // Only one watch exists at a time in the process. Throws std::runtime_error when the pipe
  // or a disposition cannot be set up.
  SignalWatch(EventLoop& loop, std::initializer_list<int> signals,
              std::function<void(int)> handler);
  // Puts the earlier dispositions back.
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  int poll_fd() const override { return pipe_[0]; }
  short poll_events() const override;
  void on_ready(short revents) override;
  void release();

  EventLoop& loop_;
  std::function<void(int)> handler_;
  int pipe_[2] = {-1, -1};
  std::vector<std::pair<int, struct sigaction>> previous_;
  EventLoop::Id watch_id_ = 0;
};

}  // namespace platform::posix
