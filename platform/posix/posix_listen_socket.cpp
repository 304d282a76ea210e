#include "platform/posix/posix_listen_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "platform/posix/error_map.h"
#include "platform/posix/name_lookup.h"

namespace platform::posix {
namespace {
constexpr std::size_t kReadCap = 1024 * 1024;
constexpr std::size_t kReceiveCap = 16 * 1024 * 1024;

[[noreturn]] void throw_socket_error(int err, const char* api) {
  const int code = wsa_from_errno(err);
  throw SocketError("Windows socket error: " + std::string(std::strerror(err)) + " (" + std::to_string(code) +
                        "), on API '" + api + "'",
                    code);
}
}  // namespace

// --- one accepted connection ---

PosixServerConnection::PosixServerConnection(PosixListenSocket& listener, EventLoop& loop, int fd, std::string peer)
    : listener_(&listener), loop_(loop), peer_(std::move(peer)) {
  stream_.attach(fd);
  watch_id_ = loop_.add_watcher(*this);
}

PosixServerConnection::~PosixServerConnection() {
  if (watch_id_ != 0) loop_.remove_watcher(watch_id_);
}

std::string PosixServerConnection::receive_all() {
  if (!closed_) stream_.pull(kReceiveCap);
  return stream_.take_received();
}

void PosixServerConnection::send(std::string_view bytes) {
  if (!closed_) stream_.send(bytes);
}

void PosixServerConnection::close() {
  if (closed_) return;
  finish();
}

int PosixServerConnection::poll_fd() const {
  return closed_ || stream_.end() != Stream::End::none ? -1 : stream_.fd();
}

// Inside a read handler of this connection, bytes it was offered and has not taken yet keep
// the end away; bytes never offered get their read event first.
bool PosixServerConnection::has_pending() const {
  if (closed_ || stream_.end() == Stream::End::none) return false;
  return read_depth_ == 0 || stream_.unoffered() || stream_.all_taken();
}

void PosixServerConnection::on_ready(short revents) {
  if (closed_) return;
  if (stream_.service(revents, kReadCap)) {
    deliver_read();
    if (closed_) return;
  }
  if (has_pending()) deliver_end();
}

// The object outlives its own handlers (the loop releases closed connections only after the
// outermost round), so no liveness check is needed here; only closed_ and listener_ change.
void PosixServerConnection::deliver_read() {
  stream_.mark_offered();
  if (!listener_) return;
  std::function<void(ServerConnection&)> handler = listener_->on_client_read;
  ++read_depth_;
  if (handler) loop_.guarded([&] { handler(*this); });
  --read_depth_;
}

void PosixServerConnection::deliver_end() {
  stream_.drain();
  while (stream_.unoffered() && !closed_) deliver_read();
  if (closed_) return;
  // A running read handler that has not taken its bytes yet may still do so; the end waits for
  // that, or for the handler to return.
  if (read_depth_ > 0 && !stream_.all_taken()) return;
  // The listener has no error event: a failure ends the connection like a close by the
  // peer, and is reported.
  if (stream_.end() == Stream::End::failed) loop_.report("socket error " + std::to_string(stream_.end_code()));
  finish();
}

void PosixServerConnection::finish() {
  closed_ = true;
  if (watch_id_ != 0) loop_.remove_watcher(watch_id_);
  watch_id_ = 0;
  stream_.close_fd();
  if (PosixListenSocket* listener = listener_) {
    listener_ = nullptr;
    listener->connection_closed(*this);
  }
}

void PosixServerConnection::drop() {
  closed_ = true;
  listener_ = nullptr;
  if (watch_id_ != 0) loop_.remove_watcher(watch_id_);
  watch_id_ = 0;
  stream_.close_fd();
}

// --- the listener ---

PosixListenSocket::PosixListenSocket(EventLoop& loop) : loop_(loop), resume_(loop) {
  resume_.set_interval(200);
  resume_.on_timer = [this] {
    resume_.set_enabled(false);
    paused_ = false;
  };
}

PosixListenSocket::~PosixListenSocket() { close(); }

void PosixListenSocket::set_port(int port) {
  if (port == port_) return;
  if (is_open()) throw SocketError("cannot change the port of an open listener", wsa::kInvalidArgument);
  port_ = port;
}

void PosixListenSocket::open() {
  if (is_open()) return;
  if (port_ < 0 || port_ > 65535)
    throw SocketError("cannot listen on port " + std::to_string(port_), wsa::kAddressNotAvailable);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw_socket_error(errno, "socket");
  auto fail = [fd](const char* api) {
    const int err = errno;
    ::close(fd);
    throw_socket_error(err, api);
  };
  const int yes = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0) fail("setsockopt");
  if (!make_nonblocking(fd)) fail("fcntl");
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_ANY);
  sin.sin_port = htons(static_cast<std::uint16_t>(port_));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) fail("bind");
  if (::listen(fd, SOMAXCONN) != 0) fail("listen");
  socklen_t len = sizeof sin;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len) != 0) fail("getsockname");
  bound_port_ = ntohs(sin.sin_port);
  fd_ = fd;
  ++opened_;
  watch_id_ = loop_.add_watcher(*this);
}

void PosixListenSocket::close() {
  if (!is_open()) return;
  loop_.remove_watcher(watch_id_);
  watch_id_ = 0;
  ::close(fd_);
  fd_ = -1;
  bound_port_ = 0;
  paused_ = false;
  resume_.set_enabled(false);
  drop_all();
}

void PosixListenSocket::drop_all() {
  std::vector<std::unique_ptr<PosixServerConnection>> dropped;
  dropped.swap(live_);
  for (auto& connection : dropped) {
    connection->drop();
    loop_.release_later(std::shared_ptr<PosixServerConnection>(std::move(connection)));
  }
}

ServerConnection& PosixListenSocket::connection(std::size_t index) {
  if (index >= live_.size()) throw std::out_of_range("no client connection " + std::to_string(index));
  return *live_[index];
}

void PosixListenSocket::connection_closed(PosixServerConnection& connection) {
  for (auto it = live_.begin(); it != live_.end(); ++it) {
    if (it->get() != &connection) continue;
    std::shared_ptr<PosixServerConnection> keep(std::move(*it));
    live_.erase(it);
    loop_.release_later(std::move(keep));
    break;
  }
  std::function<void(ServerConnection&)> handler = on_client_closed;
  if (handler) loop_.guarded([&] { handler(connection); });
}

// Out of descriptors or memory, the listener stays ready and accept() keeps failing: stop
// polling it for a moment instead of spinning, and say why.
void PosixListenSocket::pause_accepting() {
  paused_ = true;
  resume_.set_enabled(true);
}

void PosixListenSocket::on_ready(short /*revents*/) {
  const std::uint64_t opened = opened_;
  const std::weak_ptr<char> life = life_;
  while (is_open()) {
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    const int fd = ::accept(fd_, reinterpret_cast<sockaddr*>(&sin), &len);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      loop_.report("socket error " + std::to_string(wsa_from_errno(errno)) + " accepting a connection");
      pause_accepting();
      return;
    }
    if (!make_nonblocking(fd)) {
      ::close(fd);
      continue;
    }
    live_.push_back(std::make_unique<PosixServerConnection>(*this, loop_, fd, dotted(sin.sin_addr)));
    PosixServerConnection& connection = *live_.back();
    std::function<void(ServerConnection&)> handler = on_accept;
    if (handler) loop_.guarded([&] { handler(connection); });
    if (life.expired() || opened != opened_) return;
  }
}

}  // namespace platform::posix
