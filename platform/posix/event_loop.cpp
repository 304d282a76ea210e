#include "platform/posix/event_loop.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/posix/name_lookup.h"
#include "platform/posix/stream.h"

namespace platform::posix {

std::uint64_t EventLoop::now_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

EventLoop::EventLoop(Platform& platform)
    : platform_(platform),
      resolver_([](const std::string& dotted) { return reverse_lookup(dotted); }) {}

EventLoop::Id EventLoop::add_watcher(Watcher& watcher) {
  const Id id = next_id_++;
  watchers_.emplace(id, WatchEntry{&watcher, 0});
  return id;
}

void EventLoop::remove_watcher(Id id) { watchers_.erase(id); }

EventLoop::Id EventLoop::add_timer(TimerClient& client) {
  const Id id = next_id_++;
  TimerEntry entry;
  entry.client = &client;
  timers_.emplace(id, entry);
  return id;
}

void EventLoop::remove_timer(Id id) { timers_.erase(id); }

void EventLoop::arm_timer(Id id, std::uint32_t interval_ms) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  if (interval_ms == 0) {
    it->second.armed = false;
    return;
  }
  it->second.armed = true;
  it->second.period_ns = std::uint64_t{interval_ms} * 1000000u;
  it->second.deadline_ns = now_ns() + it->second.period_ns;
}

void EventLoop::disarm_timer(Id id) {
  auto it = timers_.find(id);
  if (it != timers_.end()) it->second.armed = false;
}

bool EventLoop::hold_flush(Stream& stream) { return held_.hold(stream, depth_ > 0); }

void EventLoop::forget_flush(Stream& stream) { held_.forget(stream); }

void EventLoop::flush_held() { held_.flush(); }

bool EventLoop::any_pending() const {
  for (const auto& [id, entry] : watchers_)
    if (entry.watcher->has_pending()) return true;
  return false;
}

// One poll(2) over every watcher that wants one, then the readiness handed out. A handler that
// processes messages itself runs a later round; what that round delivered is skipped here.
void EventLoop::deliver_ready(std::uint64_t round, int timeout_ms) {
  flush_held();
  last_poll_ns_ = now_ns();
  waited_ = false;
  std::vector<pollfd> fds;
  std::vector<Id> ids;
  fds.reserve(watchers_.size());
  ids.reserve(watchers_.size());
  for (const auto& [id, entry] : watchers_) {
    const int fd = entry.watcher->poll_fd();
    if (fd < 0) continue;
    fds.push_back(pollfd{fd, entry.watcher->poll_events(), 0});
    ids.push_back(id);
  }
  if (fds.empty()) return;
  int n;
  do {
    n = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout_ms);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    auto it = watchers_.find(ids[i]);
    if (it == watchers_.end() || it->second.round > round) continue;
    it->second.round = round;
    it->second.watcher->on_ready(fds[i].revents);
  }
}

void EventLoop::deliver_pending() {
  std::vector<Id> ids;
  for (const auto& [id, entry] : watchers_)
    if (entry.watcher->has_pending()) ids.push_back(id);
  for (const Id id : ids) {
    auto it = watchers_.find(id);
    if (it != watchers_.end() && it->second.watcher->has_pending())
      it->second.watcher->run_pending();
  }
}

// Due timers in the order of their deadlines, one tick each: a timer that is late by several
// periods fires once and keeps its phase. The next deadline is set before the handler runs, so
// a nested round does not deliver the same tick again.
void EventLoop::deliver_timers() {
  const std::uint64_t now = now_ns();
  std::vector<std::pair<std::uint64_t, Id>> due;
  for (const auto& [id, t] : timers_)
    if (t.armed && t.deadline_ns <= now) due.emplace_back(t.deadline_ns, id);
  std::sort(due.begin(), due.end());
  for (const auto& [deadline, id] : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;
    TimerEntry& t = it->second;
    if (!t.armed || t.deadline_ns > now) continue;
    t.deadline_ns += t.period_ns;
    if (t.deadline_ns <= now)
      t.deadline_ns = now + t.period_ns - (now - t.deadline_ns) % t.period_ns;
    t.client->on_timer_due();
  }
}

void EventLoop::process_messages() {
  ++depth_;
  struct Leave {
    EventLoop& loop;
    ~Leave() {
      if (--loop.depth_ == 0) {
        // Destructors here run no handlers; swap first all the same, so nothing can add to
        // the list being cleared.
        std::vector<std::shared_ptr<void>> dead;
        dead.swap(loop.graveyard_);
      }
    }
  } leave{*this};
  ++round_;
  if (depth_ == 1 || waited_ || now_ns() - last_poll_ns_ >= kNestedPollIntervalNs)
    deliver_ready(round_, 0);
  deliver_pending();
  deliver_timers();
  if (depth_ == 1) flush_held();
}

void EventLoop::wait_for_message(std::uint32_t timeout_ms) {
  flush_held();
  waited_ = true;
  if (any_pending()) return;
  int wait_ms = timeout_ms == kWaitForever
                    ? -1
                    : static_cast<int>(std::min<std::uint32_t>(timeout_ms, INT_MAX));
  bool any_timer = false;
  std::uint64_t next = 0;
  for (const auto& [id, t] : timers_) {
    if (!t.armed) continue;
    if (!any_timer || t.deadline_ns < next) next = t.deadline_ns;
    any_timer = true;
  }
  if (any_timer) {
    const std::uint64_t now = now_ns();
    if (next <= now) return;
    // Rounded up: waking a fraction of a millisecond early would find nothing due and poll
    // again with a timeout of 0, a short spin.
    const std::uint64_t ms = (next - now + 999999u) / 1000000u;
    if (wait_ms < 0 || ms < static_cast<std::uint64_t>(wait_ms)) wait_ms = static_cast<int>(ms);
  }

  std::vector<pollfd> fds;
  fds.reserve(watchers_.size());
  for (const auto& [id, entry] : watchers_) {
    const int fd = entry.watcher->poll_fd();
    if (fd >= 0) fds.push_back(pollfd{fd, entry.watcher->poll_events(), 0});
  }
  // A signal ends the wait early (EINTR); its pipe is then readable, which is the message.
  (void)::poll(fds.empty() ? nullptr : fds.data(), static_cast<nfds_t>(fds.size()), wait_ms);
}

}  // namespace platform::posix
