#include "platform/posix/posix_listen_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/posix/error_map.h"
#include "platform/posix/name_lookup.h"
#include "platform/posix/peer_owner.h"
#include "platform/posix/traffic_watch.h"

namespace platform::posix {
namespace {
constexpr std::size_t kReadCap = 1024 * 1024;
std::uint64_t last_serial = 0;

[[noreturn]] void throw_socket_error(int err, const char* api) {
  // The text shows WinSock's number, as on every backend; the error carries errno.
  throw SocketError("Windows socket error: " + std::string(std::strerror(err)) + " (" +
                        std::to_string(wsa_from_errno(err)) + "), on API '" + api + "'",
                    err);
}
}  // namespace

// --- one accepted connection ---

PosixServerConnection::PosixServerConnection(PosixListenSocket& listener, EventLoop& loop, int fd,
                                             std::string peer)
    : ServerConnectionLogic(listener, loop.platform(), stream_, std::move(peer)),
      loop_(loop),
      serial_(++last_serial) {
  stream_.attach(fd);
  stream_.name_for_watch(Side::irc, serial_);
  watch_id_ = loop_.add_watcher(*this);
}

PosixServerConnection::~PosixServerConnection() {
  if (watch_id_ != 0) loop_.remove_watcher(watch_id_);
}

PeerOwner PosixServerConnection::find_peer_owner() const {
  return stream_.fd() >= 0 ? peer_owner_of(stream_.fd()) : PeerOwner{};
}

void PosixServerConnection::release_socket() {
  if (watch_id_ != 0) loop_.remove_watcher(watch_id_);
  watch_id_ = 0;
  if (stream_.fd() >= 0) {
    if (TrafficWatch* watch = traffic_watch())
      watch->ended(Side::irc, serial_, stream_.ending(), wsa_from_errno(stream_.end_code()));
  }
  stream_.close_fd();
}

int PosixServerConnection::poll_fd() const {
  return closed() || stream_.end() != Stream::End::none ? -1 : stream_.fd();
}

void PosixServerConnection::on_ready(short revents) {
  if (closed()) return;
  serviced(stream_.service(revents, kReadCap));
}

// --- the listener ---

PosixListenSocket::PosixListenSocket(EventLoop& loop)
    : ListenSocketLogic(loop.platform()), loop_(loop), resume_(loop) {
  resume_.set_interval(200);
  resume_.on_timer = [this] {
    resume_.set_enabled(false);
    paused_ = false;
  };
}

PosixListenSocket::~PosixListenSocket() { close(); }

void PosixListenSocket::open() {
  if (is_open()) return;
  TrafficWatch* watch = traffic_watch();
  if (port() < 0 || port() > 65535) {
    if (watch) watch->listen_failed(port(), 0);
    throw SocketError("cannot listen on port " + std::to_string(port()), EADDRNOTAVAIL);
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    const int err = errno;
    if (watch) watch->listen_failed(port(), err);
    throw_socket_error(err, "socket");
  }
  auto fail = [this, fd, watch](const char* api) {
    const int err = errno;
    ::close(fd);
    if (watch) watch->listen_failed(port(), err);
    throw_socket_error(err, api);
  };
  const int yes = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0) fail("setsockopt");
  if (!make_nonblocking(fd)) fail("fcntl");
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  // Loopback only: the one client it serves is local, and nobody else should reach the port.
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sin.sin_port = htons(static_cast<std::uint16_t>(port()));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) fail("bind");
  if (::listen(fd, SOMAXCONN) != 0) fail("listen");
  socklen_t len = sizeof sin;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len) != 0) fail("getsockname");
  fd_ = fd;
  listening(ntohs(sin.sin_port));
  watch_id_ = loop_.add_watcher(*this);
  if (watch) watch->listening(bound_port());
}

void PosixListenSocket::close() {
  if (!is_open()) return;
  loop_.remove_watcher(watch_id_);
  watch_id_ = 0;
  ::close(fd_);
  fd_ = -1;
  paused_ = false;
  resume_.set_enabled(false);
  const int was = bound_port();
  stopped_listening();
  if (TrafficWatch* watch = traffic_watch()) watch->stopped_listening(was);
}

// Out of descriptors or memory, the listener stays ready and accept() keeps failing: stop
// polling it for a moment instead of spinning, and say why.
void PosixListenSocket::pause_accepting() {
  paused_ = true;
  resume_.set_enabled(true);
}

void PosixListenSocket::on_ready(short /*revents*/) {
  while (is_open()) {
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    const int fd = ::accept(fd_, reinterpret_cast<sockaddr*>(&sin), &len);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      loop_.platform().report_quietly("socket error " + std::to_string(wsa_from_errno(errno)) +
                                      " accepting a connection");
      pause_accepting();
      return;
    }
    if (!make_nonblocking(fd)) {
      ::close(fd);
      continue;
    }
    auto connection =
        std::make_unique<PosixServerConnection>(*this, loop_, fd, dotted(sin.sin_addr));
    const std::uint64_t id = connection->watch_id();
    if (TrafficWatch* watch = traffic_watch()) watch->accepting(id, connection->peer_address());
    const bool go_on = accepted(std::move(connection));
    if (TrafficWatch* watch = traffic_watch()) watch->accept_done(id);
    if (!go_on) return;
  }
}

}  // namespace platform::posix
