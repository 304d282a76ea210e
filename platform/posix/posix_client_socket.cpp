#include "platform/posix/posix_client_socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/error_map.h"
#include "platform/posix/traffic_watch.h"

namespace platform::posix {
namespace {
// One read event takes at most this much from the kernel; what is left makes the next round
// ready at once, so a fast sender cannot keep the loop from its other messages.
constexpr std::size_t kReadCap = 1024 * 1024;
}  // namespace

PosixClientSocket::PosixClientSocket(EventLoop& loop)
    : ClientSocketLogic(loop.platform(), stream_), loop_(loop) {}

PosixClientSocket::~PosixClientSocket() {
  unwatch();
  lookup_.reset();
  stream_.close_fd();
}

void PosixClientSocket::watch() {
  unwatch();
  watch_id_ = loop_.add_watcher(*this);
}

void PosixClientSocket::unwatch() {
  if (watch_id_ != 0) loop_.remove_watcher(watch_id_);
  watch_id_ = 0;
}

void PosixClientSocket::release_socket() {
  unwatch();
  if (was_connected_) {
    was_connected_ = false;
    if (TrafficWatch* watch = traffic_watch())
      watch->ended(Side::toc, 0, stream_.ending(), wsa_from_errno(stream_.end_code()));
  }
  stream_.close_fd();
}

void PosixClientSocket::refuse_open(int code) {
  if (TrafficWatch* watch = traffic_watch())
    watch->connect_failed(posix_terms().winsock_number(code));
  refuse(code);
}

void PosixClientSocket::begin_open() {
  if (TrafficWatch* watch = traffic_watch()) watch->connecting(host(), port());
  stream_.name_for_watch(Side::toc, 0);
  in_addr address{};
  if (::inet_pton(AF_INET, host().c_str(), &address) == 1) return start_connect(address);
  if (host().empty()) return refuse_open(posix_terms().code_for(socket_condition::host_not_found));
  lookup_ = PendingLookup::start(host());
  if (!lookup_) return refuse_open(errno);
  start_resolving();
  watch();
}

void PosixClientSocket::start_connect(const in_addr& address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return refuse_open(errno);
  if (!make_nonblocking(fd)) {
    const int err = errno;
    ::close(fd);
    return refuse_open(err);
  }
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<std::uint16_t>(port()));
  sin.sin_addr = address;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0 &&
      errno != EINPROGRESS && errno != EINTR) {
    const int err = errno;
    ::close(fd);
    return refuse_open(err);
  }
  stream_.attach(fd);
  start_connecting(dotted(address));
  watch();
}

std::shared_ptr<PeerLookup> PosixClientSocket::start_peer_lookup(const std::string& dotted) {
  return start_peer_lookup_thread(loop_.resolver(), dotted);
}

int PosixClientSocket::poll_fd() const {
  switch (state()) {
    case State::resolving:
      return lookup_->ready_fd();
    case State::connecting:
      return stream_.fd();
    case State::active:
      return stream_.end() == Stream::End::none ? stream_.fd() : -1;
    default:
      return -1;
  }
}

short PosixClientSocket::poll_events() const {
  switch (state()) {
    case State::resolving:
      return POLLIN;
    case State::connecting:
      return POLLOUT;
    default:
      return static_cast<short>(POLLIN | (stream_.wants_write() ? POLLOUT : 0));
  }
}

void PosixClientSocket::on_ready(short revents) {
  switch (state()) {
    case State::resolving:
      finish_lookup();
      return;
    case State::connecting:
      finish_connect(revents);
      return;
    case State::active:
      serviced(stream_.service(revents, kReadCap));
      return;
    default:
      return;
  }
}

void PosixClientSocket::finish_lookup() {
  LookupResult result;
  if (!lookup_->take(result)) return;
  lookup_.reset();
  unwatch();
  if (result.error != 0) {
    if (TrafficWatch* watch = traffic_watch())
      watch->connect_failed(posix_terms().winsock_number(result.error));
    return lookup_failed(result.error);
  }
  start_connect(result.address);
}

void PosixClientSocket::finish_connect(short revents) {
  const int fd = stream_.fd();
  int err = socket_error(fd);
  if (err == 0) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) {
      const std::string address = dotted(peer.sin_addr);
      if (TrafficWatch* watch = traffic_watch()) {
        watch->connected(address);
        was_connected_ = true;
      }
      return connected(address);
    }
    if (errno == ENOTCONN && !(revents & (POLLERR | POLLHUP))) return;  // not there yet
    err = errno == ENOTCONN ? ECONNREFUSED : errno;
  }
  if (TrafficWatch* watch = traffic_watch()) watch->connect_failed(wsa_from_errno(err));
  connect_failed(err);
}

}  // namespace platform::posix
