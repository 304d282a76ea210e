#include "interpose.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cerrno>
#include <mutex>

namespace faults {
namespace {

struct Slot {
  Rule rule;
  int calls = 0;
};

std::mutex& lock() {
  static std::mutex m;
  return m;
}
std::array<Slot, 4>& slots() {
  static std::array<Slot, 4> s;
  return s;
}

// What the rule of `call` says for this call; counts it.
Outcome next(Call call) {
  std::lock_guard<std::mutex> hold(lock());
  Slot& slot = slots()[static_cast<std::size_t>(call)];
  ++slot.calls;
  return slot.rule ? slot.rule(slot.calls) : Outcome{};
}

template <class Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

void set_rule(Call call, Rule rule) {
  std::lock_guard<std::mutex> hold(lock());
  Slot& slot = slots()[static_cast<std::size_t>(call)];
  slot.rule = std::move(rule);
  slot.calls = 0;
}

void clear_rules() {
  std::lock_guard<std::mutex> hold(lock());
  for (Slot& slot : slots()) slot = Slot{};
}

int calls(Call call) {
  std::lock_guard<std::mutex> hold(lock());
  return slots()[static_cast<std::size_t>(call)].calls;
}

}  // namespace faults

using faults::Call;

extern "C" ssize_t send(int fd, const void* data, size_t size, int flags) {
  static const auto next_send = faults::real<ssize_t (*)(int, const void*, size_t, int)>("send");
  const faults::Outcome o = faults::next(Call::send);
  if (o.error != 0) {
    errno = o.error;
    return -1;
  }
  if (o.limit != 0 && size > o.limit) size = o.limit;
  return next_send(fd, data, size, flags);
}

extern "C" ssize_t recv(int fd, void* buffer, size_t size, int flags) {
  static const auto next_recv = faults::real<ssize_t (*)(int, void*, size_t, int)>("recv");
  const faults::Outcome o = faults::next(Call::recv);
  if (o.error != 0) {
    errno = o.error;
    return -1;
  }
  if (o.limit != 0 && size > o.limit) size = o.limit;
  return next_recv(fd, buffer, size, flags);
}

extern "C" int accept(int fd, sockaddr* address, socklen_t* length) {
  static const auto next_accept = faults::real<int (*)(int, sockaddr*, socklen_t*)>("accept");
  const faults::Outcome o = faults::next(Call::accept);
  if (o.error != 0) {
    errno = o.error;
    return -1;
  }
  return next_accept(fd, address, length);
}

// Counted only: a rule's error or limit means nothing to a poll.
extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  static const auto next_poll = faults::real<int (*)(pollfd*, nfds_t, int)>("poll");
  (void)faults::next(Call::poll);
  return next_poll(fds, count, timeout);
}
