#include "platform/posix/stream.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/error_map.h"
#include "platform/posix/event_loop.h"

namespace platform::posix {

bool make_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
  const int fdflags = ::fcntl(fd, F_GETFD);
  return fdflags >= 0 && ::fcntl(fd, F_SETFD, fdflags | FD_CLOEXEC) >= 0;
}

int socket_error(int fd) {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

void Stream::attach(int fd) {
  close_fd();
  fd_ = fd;
  // What is sent goes out in few writes already (sends are held for one write per round), so
  // the system need not hold a short tail back for the peer's delayed acknowledgement.
  const int on = 1;
  (void)::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  start_over();
}

Stream::~Stream() { close_fd(); }

bool Stream::hold_sends() { return loop_ && loop_->hold_flush(*this); }

void Stream::close_fd() {
  if (loop_) loop_->forget_flush(*this);
  if (fd_ < 0) return;
  flush();
  ::close(fd_);
  fd_ = -1;
  drop_queued();
}

long Stream::receive_some(char* buffer, std::size_t size, int& error) {
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    error = errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
    return -1;
  }
}

long Stream::send_some(const char* data, std::size_t size, int& error) {
  for (;;) {
    // MSG_NOSIGNAL: a peer that is gone is an error of this call, not a SIGPIPE.
    const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n > 0) return static_cast<long>(n);
    if (n < 0 && errno == EINTR) continue;
    const int err = n < 0 ? errno : EPIPE;
    error = err == EAGAIN || err == EWOULDBLOCK ? 0 : err;
    return -1;
  }
}

Ending Stream::ending() const {
  switch (end()) {
    case End::peer_closed:
      return Ending::by_peer;
    case End::failed:
      return Ending::failed;
    default:
      return Ending::by_program;
  }
}

bool Stream::service(short revents, std::size_t cap) {
  bool got = false;
  if (revents & (POLLIN | POLLHUP | POLLERR)) got = pull(cap);
  if (revents & POLLOUT) flush();
  check_revents(revents);
  return got;
}

void Stream::check_revents(short revents) {
  if (fd_ < 0 || end() != End::none) return;
  if (revents & POLLNVAL) {
    fail(EBADF);
  } else if (revents & (POLLERR | POLLHUP)) {
    const int err = socket_error(fd_);
    if (err != 0) {
      fail(err);
    } else if (revents & POLLHUP) {
      mark_peer_closed();
    } else {
      fail(EIO);
    }
  }
}

}  // namespace platform::posix
