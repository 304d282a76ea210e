#include "tests/support/loopback_toc_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/loopback_address.h"
#include "tests/support/toc_frames.h"

namespace test_support {

namespace {

// A guard for a send buffer that stays full, not a measurement.
constexpr int kWriteLimitMs = 10000;

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

}  // namespace

LoopbackPeer::LoopbackPeer(int fd) : fd_(fd) {
  if (fd_ >= 0) set_nonblocking(fd_);
}

LoopbackPeer::~LoopbackPeer() {
  if (fd_ >= 0) ::close(fd_);
}

void LoopbackPeer::poll_in() {
  if (fd_ < 0) return;
  char buf[4096];
  for (;;) {
    const auto n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      inbox.append(buf, static_cast<std::size_t>(n));
    } else {
      if (n == 0) closed_by_peer = true;
      return;
    }
  }
}

bool LoopbackPeer::wait_for(std::size_t n, int ms) {
  for (;;) {
    poll_in();
    if (inbox.size() >= n) return true;
    if (fd_ < 0 || closed_by_peer) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) != 1) return false;
  }
}

void LoopbackPeer::write(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n > 0) {
      at += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && would_block()) {
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, kWriteLimitMs) == 1) continue;
    }
    return;
  }
}

std::string LoopbackPeer::take(std::size_t n) {
  std::string out = inbox.substr(0, n);
  inbox.erase(0, out.size());
  return out;
}

std::string LoopbackPeer::take_through(std::string_view needle) {
  const auto at = inbox.find(needle);
  if (at == std::string::npos) return "";
  return take(at + needle.size());
}

std::string LoopbackPeer::take_frame() { return test_support::take_frame(inbox); }

std::string LoopbackPeer::wait_frame(int ms) {
  for (;;) {
    std::string frame = take_frame();
    if (!frame.empty() || !wait_for(inbox.size() + 1, ms)) return frame;
  }
}

LoopbackTocServer::LoopbackTocServer() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return;
  sockaddr_in addr = loopback_address(0);  // the system picks the port
  socklen_t len = sizeof addr;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 1) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  port_ = ntohs(addr.sin_port);
  set_nonblocking(fd_);
}

LoopbackTocServer::~LoopbackTocServer() {
  if (fd_ >= 0) ::close(fd_);
}

bool LoopbackTocServer::wait_for_connect(int ms) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

std::unique_ptr<LoopbackPeer> LoopbackTocServer::accept_now() {
  if (fd_ < 0) return nullptr;
  const int fd = ::accept(fd_, nullptr, nullptr);
  if (fd < 0) return nullptr;
  return std::make_unique<LoopbackPeer>(fd);
}

std::unique_ptr<LoopbackPeer> loopback_connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in addr = loopback_address(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    fd = -1;
  }
  return std::make_unique<LoopbackPeer>(fd);
}

}  // namespace test_support
