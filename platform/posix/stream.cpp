#include "platform/posix/stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/error_map.h"
#include "platform/sockets.h"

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
  in_.clear();
  unoffered_ = false;
  out_.clear();
  out_pos_ = 0;
  end_ = End::none;
  end_code_ = 0;
}

void Stream::close_fd() {
  if (fd_ < 0) return;
  flush();
  ::close(fd_);
  fd_ = -1;
  out_.clear();
  out_pos_ = 0;
}

void Stream::fail(int err) {
  end_ = End::failed;
  end_code_ = wsa_from_errno(err);
  out_.clear();
  out_pos_ = 0;
}

bool Stream::pull(std::size_t cap) {
  if (fd_ < 0 || end_ != End::none) return false;
  bool got = false;
  std::size_t taken = 0;
  char buf[64 * 1024];
  while (taken < cap) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      in_.append(buf, static_cast<std::size_t>(n));
      taken += static_cast<std::size_t>(n);
      got = true;
    } else if (n == 0) {
      end_ = End::peer_closed;
      break;
    } else if (errno == EINTR) {
      continue;
    } else {
      if (errno != EAGAIN && errno != EWOULDBLOCK) fail(errno);
      break;
    }
  }
  if (got) unoffered_ = true;
  return got;
}

void Stream::drain() {
  if (fd_ < 0) return;
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      in_.append(buf, static_cast<std::size_t>(n));
      unoffered_ = true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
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
  if (fd_ < 0 || end_ != End::none) return;
  if (revents & POLLNVAL) {
    fail(EBADF);
  } else if (revents & (POLLERR | POLLHUP)) {
    const int err = socket_error(fd_);
    if (err != 0) {
      fail(err);
    } else if (revents & POLLHUP) {
      end_ = End::peer_closed;
    } else {
      fail(EIO);
    }
  }
}

void Stream::send(std::string_view bytes) {
  if (fd_ < 0 || end_ != End::none || bytes.empty()) return;
  const bool idle = !wants_write();
  out_.append(bytes);
  if (idle) flush();
}

void Stream::flush() {
  while (fd_ >= 0 && end_ == End::none && out_pos_ < out_.size()) {
    const ssize_t n = ::send(fd_, out_.data() + out_pos_, out_.size() - out_pos_, MSG_NOSIGNAL);
    if (n > 0) {
      out_pos_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      fail(n < 0 ? errno : EPIPE);
    }
  }
  if (out_pos_ == out_.size()) {
    out_.clear();
    out_pos_ = 0;
  } else if (out_pos_ >= 64 * 1024 && out_pos_ * 2 >= out_.size()) {
    out_.erase(0, out_pos_);
    out_pos_ = 0;
  }
}

std::string Stream::take_received() {
  unoffered_ = false;
  std::string out;
  out.swap(in_);
  return out;
}

}  // namespace platform::posix
