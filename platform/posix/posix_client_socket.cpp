#include "platform/posix/posix_client_socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "platform/posix/error_map.h"

namespace platform::posix {
namespace {
// One read event takes at most this much from the kernel; what is left makes the next round
// ready at once, so a fast sender cannot keep the loop from its other messages.
constexpr std::size_t kReadCap = 1024 * 1024;
// receive_all() gives everything waiting, within reason.
constexpr std::size_t kReceiveCap = 16 * 1024 * 1024;
}  // namespace

PosixClientSocket::PosixClientSocket(EventLoop& loop) : loop_(loop) {}

PosixClientSocket::~PosixClientSocket() {
  unwatch();
  lookup_.reset();
  stream_.close_fd();
}

void PosixClientSocket::set_host(const std::string& host) {
  if (host == host_) return;
  if (state_ != State::closed) throw SocketError("cannot change the host of an open socket", wsa::kInvalidArgument);
  host_ = host;
}

void PosixClientSocket::set_port(int port) {
  if (port == port_) return;
  if (state_ != State::closed) throw SocketError("cannot change the port of an open socket", wsa::kInvalidArgument);
  port_ = port;
}

void PosixClientSocket::watch() {
  unwatch();
  watch_id_ = loop_.add_watcher(*this);
}

void PosixClientSocket::unwatch() {
  if (watch_id_ != 0) loop_.remove_watcher(watch_id_);
  watch_id_ = 0;
}

void PosixClientSocket::open() {
  if (state_ != State::closed) return;
  ++attempt_;
  stream_.attach(-1);
  peer_.clear();
  open_error_ = 0;
  if (port_ < 0 || port_ > 65535) return refuse(wsa::kAddressNotAvailable);
  in_addr address{};
  if (::inet_pton(AF_INET, host_.c_str(), &address) == 1) return start_connect(address);
  if (host_.empty()) return refuse(wsa::kHostNotFound);
  lookup_ = PendingLookup::start(host_);
  if (!lookup_) return refuse(wsa_from_errno(errno));
  state_ = State::resolving;
  watch();
}

// Whatever becomes of the attempt is told by an event of a later round, never inside open().
void PosixClientSocket::start_connect(const in_addr& address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return refuse(wsa_from_errno(errno));
  if (!make_nonblocking(fd)) {
    const int err = errno;
    ::close(fd);
    return refuse(wsa_from_errno(err));
  }
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<std::uint16_t>(port_));
  sin.sin_addr = address;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0 && errno != EINPROGRESS &&
      errno != EINTR) {
    const int err = errno;
    ::close(fd);
    return refuse(wsa_from_errno(err));
  }
  stream_.attach(fd);
  state_ = State::connecting;
  watch();
}

void PosixClientSocket::refuse(int code) {
  stream_.close_fd();
  open_error_ = code;
  state_ = State::refused;
  watch();
}

void PosixClientSocket::close() {
  switch (state_) {
    case State::closed:
      return;
    case State::resolving:
    case State::connecting:
    case State::refused:
      // Abandoned quietly: it never connected, so nothing is there to disconnect.
      unwatch();
      lookup_.reset();
      stream_.close_fd();
      open_error_ = 0;
      state_ = State::closed;
      return;
    case State::active:
    case State::broken:
      unwatch();
      stream_.close_fd();
      state_ = State::closed;
      fire_disconnect();
      return;
  }
}

std::string PosixClientSocket::receive_all() {
  if (state_ == State::active) stream_.pull(kReceiveCap);
  return stream_.take_received();
}

void PosixClientSocket::send(std::string_view bytes) {
  if (state_ != State::active) return;
  stream_.send(bytes);
}

int PosixClientSocket::poll_fd() const {
  switch (state_) {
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
  switch (state_) {
    case State::resolving:
      return POLLIN;
    case State::connecting:
      return POLLOUT;
    default:
      return static_cast<short>(POLLIN | (stream_.wants_write() ? POLLOUT : 0));
  }
}

bool PosixClientSocket::has_pending() const {
  if (state_ == State::refused) return true;
  return state_ == State::active && stream_.end() != Stream::End::none && read_depth_ == 0;
}

void PosixClientSocket::run_pending() {
  if (state_ == State::refused) {
    const int code = open_error_;
    unwatch();
    open_error_ = 0;
    state_ = State::closed;
    raise_error(code);
  } else if (has_pending()) {
    deliver_end();
  }
}

void PosixClientSocket::on_ready(short revents) {
  switch (state_) {
    case State::resolving:
      finish_lookup();
      return;
    case State::connecting:
      finish_connect(revents);
      return;
    case State::active:
      break;
    default:
      return;
  }
  const std::uint64_t attempt = attempt_;
  const std::weak_ptr<char> life = life_;
  if (stream_.service(revents, kReadCap)) {
    deliver_read();
    if (life.expired() || attempt != attempt_ || state_ != State::active) return;
  }
  if (has_pending()) deliver_end();
}

void PosixClientSocket::finish_lookup() {
  LookupResult result;
  if (!lookup_->take(result)) return;
  lookup_.reset();
  unwatch();
  if (result.error != 0) {
    state_ = State::closed;
    raise_error(result.error);
    return;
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
      peer_ = dotted(peer.sin_addr);
    } else if (errno == ENOTCONN && !(revents & (POLLERR | POLLHUP))) {
      return;  // not there yet
    } else {
      err = errno == ENOTCONN ? ECONNREFUSED : errno;
    }
  }
  if (err != 0) {
    unwatch();
    stream_.close_fd();
    state_ = State::closed;
    raise_error(wsa_from_errno(err));
    return;
  }
  state_ = State::active;
  watch();
  std::function<void()> handler = on_connect;
  if (handler) loop_.guarded(handler);
}

void PosixClientSocket::deliver_read() {
  const std::weak_ptr<char> life = life_;
  stream_.mark_offered();
  ++read_depth_;
  std::function<void()> handler = on_read;
  if (handler) loop_.guarded(handler);
  if (life.expired()) return;
  --read_depth_;
}

// The peer ended the connection: first what it sent before, then the end itself.
void PosixClientSocket::deliver_end() {
  const std::uint64_t attempt = attempt_;
  const std::weak_ptr<char> life = life_;
  stream_.drain();
  while (stream_.unoffered()) {
    deliver_read();
    if (life.expired() || attempt != attempt_ || state_ != State::active || read_depth_ > 0) return;
  }
  if (stream_.end() == Stream::End::peer_closed) {
    unwatch();
    stream_.close_fd();
    state_ = State::closed;
    fire_disconnect();
    return;
  }
  state_ = State::broken;
  unwatch();
  raise_error(stream_.end_code());
}

// The error event. A code the handler leaves standing is reported, and a connection it
// leaves broken is closed, with its disconnect event.
void PosixClientSocket::raise_error(int code) {
  const std::uint64_t attempt = attempt_;
  const std::weak_ptr<char> life = life_;
  int left = code;
  std::function<void(int&)> handler = on_error;
  if (handler) loop_.guarded([&] { handler(left); });
  if (life.expired() || left == 0) return;
  loop_.report("socket error " + std::to_string(left));
  if (attempt == attempt_ && state_ == State::broken) close();
}

void PosixClientSocket::fire_disconnect() {
  const std::uint64_t attempt = attempt_;
  const std::weak_ptr<char> life = life_;
  std::function<void()> handler = on_disconnect;
  if (handler) loop_.guarded(handler);
  if (life.expired()) return;
  if (attempt == attempt_ && state_ == State::closed) peer_.clear();
}

}  // namespace platform::posix
