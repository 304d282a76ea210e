#include "platform/posix/signal_watch.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/posix/stream.h"

namespace platform::posix {
namespace {

std::atomic<int> g_signal_pipe{-1};

extern "C" void on_signal(int signo) {
  const int saved = errno;
  const int fd = g_signal_pipe.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signo);
    (void)!::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

SignalWatch::SignalWatch(EventLoop& loop, std::initializer_list<int> signals,
                         std::function<void(int)> handler)
    : loop_(loop), handler_(std::move(handler)) {
  if (::pipe(pipe_) != 0 || !make_nonblocking(pipe_[0]) || !make_nonblocking(pipe_[1])) {
    const int err = errno;
    for (int fd : pipe_)
      if (fd >= 0) ::close(fd);
    throw std::runtime_error(std::string("cannot watch signals: ") + std::strerror(err));
  }
  g_signal_pipe.store(pipe_[1]);
  for (const int signo : signals) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction old {};
    if (::sigaction(signo, &action, &old) != 0) {
      const int err = errno;
      release();
      throw std::runtime_error("cannot watch signal " + std::to_string(signo) + ": " +
                               std::strerror(err));
    }
    previous_.emplace_back(signo, old);
  }
  watch_id_ = loop_.add_watcher(*this);
}

SignalWatch::~SignalWatch() { release(); }

void SignalWatch::release() {
  for (auto it = previous_.rbegin(); it != previous_.rend(); ++it)
    ::sigaction(it->first, &it->second, nullptr);
  previous_.clear();
  int mine = pipe_[1];
  g_signal_pipe.compare_exchange_strong(mine, -1);
  if (watch_id_ != 0) loop_.remove_watcher(watch_id_);
  watch_id_ = 0;
  for (int& fd : pipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

short SignalWatch::poll_events() const { return POLLIN; }

void SignalWatch::on_ready(short /*revents*/) {
  unsigned char buf[64];
  for (;;) {
    const ssize_t n = ::read(pipe_[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      const int signo = buf[i];
      std::function<void(int)> handler = handler_;
      if (handler) loop_.platform().guarded([&] { handler(signo); });
    }
  }
}

}  // namespace platform::posix
