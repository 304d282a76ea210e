#pragma once
// The user-interface thread's message loop on poll(2). Its messages are the readiness of the
// sockets' descriptors, the timers' deadlines, and events that a socket holds back until it
// may deliver them. Handlers run only inside process_messages(); an idle loop sleeps in poll().
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace platform::posix {

// Something the loop polls for: a socket, a pending name lookup, the signal pipe.
class Watcher {
 public:
  // The descriptor to poll this round and what to poll it for; -1 leaves it out.
  virtual int poll_fd() const = 0;
  virtual short poll_events() const = 0;
  virtual void on_ready(short revents) = 0;
  // Events held back earlier that may be delivered now, descriptor or not. While any is
  // pending, wait_for_message() does not sleep.
  virtual bool has_pending() const { return false; }
  virtual void run_pending() {}

 protected:
  ~Watcher() = default;
};

class TimerClient {
 public:
  virtual void on_timer_due() = 0;

 protected:
  ~TimerClient() = default;
};

class EventLoop {
 public:
  using Id = std::uint64_t;

  explicit EventLoop(Platform& platform) : platform_(platform) {}
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Registrations are named by ids that are never reused, so that a round that polled an
  // earlier registration never hands its readiness to a later one.
  Id add_watcher(Watcher& watcher);
  void remove_watcher(Id id);

  Id add_timer(TimerClient& client);
  void remove_timer(Id id);
  // Starts the count afresh: the first tick falls `interval_ms` from now. 0 never fires.
  void arm_timer(Id id, std::uint32_t interval_ms);
  void disarm_timer(Id id);

  // Polls once without waiting, delivers what is ready, then what was held back, then the
  // timers that are due. Handlers may call it again (a pumped wait): each readiness and each
  // timer tick is delivered once.
  void process_messages();
  // Sleeps until a descriptor is ready, a timer falls due, or `timeout_ms` has passed;
  // delivers nothing.
  void wait_for_message(std::uint32_t timeout_ms);

  // Keeps an object alive until the outermost process_messages() returns: a connection that
  // closed while a handler holds a reference to it.
  void release_later(std::shared_ptr<void> object) { graveyard_.push_back(std::move(object)); }

  Platform& platform() { return platform_; }
  template <class F>
  void guarded(F&& handler) noexcept {
    platform_.guarded(std::forward<F>(handler));
  }
  void report(std::string_view message) noexcept;

  static std::uint64_t now_ns();

 private:
  struct WatchEntry {
    Watcher* watcher;
    std::uint64_t round;  // the latest round that delivered its readiness
  };
  struct TimerEntry {
    TimerClient* client;
    bool armed = false;
    std::uint64_t period_ns = 0;
    std::uint64_t deadline_ns = 0;
  };

  bool any_pending() const;
  void deliver_ready(std::uint64_t round, int timeout_ms);
  void deliver_pending();
  void deliver_timers();

  Platform& platform_;
  std::map<Id, WatchEntry> watchers_;
  std::map<Id, TimerEntry> timers_;
  Id next_id_ = 1;
  std::uint64_t round_ = 0;
  int depth_ = 0;
  std::vector<std::shared_ptr<void>> graveyard_;
};

}  // namespace platform::posix
