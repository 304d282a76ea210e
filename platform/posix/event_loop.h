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

#include "platform/held_flush.h"
#include "platform/peer_lookup.h"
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

class Stream;

class TimerClient {
 public:
  virtual void on_timer_due() = 0;

 protected:
  ~TimerClient() = default;
};

class EventLoop {
 public:
  using Id = std::uint64_t;

  explicit EventLoop(Platform& platform);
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
  // timer tick is delivered once. Called again so, it polls only when the thread has waited
  // since the last poll or that poll is older than kNestedPollIntervalNs; held events and
  // timers are looked at every time.
  void process_messages();
  // Sleeps until a descriptor is ready, a timer falls due, or `timeout_ms` has passed;
  // delivers nothing.
  void wait_for_message(std::uint32_t timeout_ms);

  // --- sends held back while handlers run ---
  // Inside process_messages(), a stream's sends wait for one write until the loop polls, waits
  // or returns from its outermost round; true when `stream` is now held. Outside, every send
  // goes at once.
  bool hold_flush(Stream& stream);
  // The stream closes or goes: it is no longer flushed from here.
  void forget_flush(Stream& stream);
  // Sends what the held connection gathered: before the thread blocks without asking the loop.
  void flush_held();

  // How the sockets' peers get their names, on worker threads: the system's reverse lookup
  // unless a test puts a resolver of its own here (one that never answers, say).
  const NameResolver& resolver() const { return resolver_; }
  void set_resolver(NameResolver resolver) { resolver_ = std::move(resolver); }

  // Keeps an object alive until the outermost process_messages() returns: a connection that
  // closed while a handler holds a reference to it.
  void release_later(std::shared_ptr<void> object) { graveyard_.push_back(std::move(object)); }

  Platform& platform() { return platform_; }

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
  // A nested round polls only when the last poll is older than this, or the thread has waited
  // since: a read loop that lets messages run at every line then costs no system call per
  // line, and what becomes ready meanwhile waits at most this long.
  static constexpr std::uint64_t kNestedPollIntervalNs = 1000000;
  std::uint64_t last_poll_ns_ = 0;
  bool waited_ = true;
  HeldFlush held_;
  NameResolver resolver_;
  std::vector<std::shared_ptr<void>> graveyard_;
};

}  // namespace platform::posix
