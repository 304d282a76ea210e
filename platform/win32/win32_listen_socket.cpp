#include "platform/win32/win32_listen_socket.h"

#include <functional>
#include <stdexcept>

#include "platform/win32/name_lookup.h"

namespace platform::win32 {
namespace {
constexpr std::size_t kReadCap = 1024 * 1024;
constexpr std::size_t kReceiveCap = 16 * 1024 * 1024;
}  // namespace

// --- one accepted connection ---

Win32ServerConnection::Win32ServerConnection(Win32ListenSocket& listener, MessageWindow& window, SOCKET s,
                                             std::string peer)
    : listener_(&listener), window_(window), pending_id_(window.add_pending(*this)), peer_(std::move(peer)) {
  stream_.attach(s);
}

Win32ServerConnection::~Win32ServerConnection() {
  window_.remove_pending(pending_id_);
  release_socket();
}

// The accepted socket inherits the listener's selection (its message number included); it
// gets one of its own, and what was posted for it under the listener's number is dropped.
// Data or a close that came before is posted again by WinSock for the new selection.
bool Win32ServerConnection::watch() {
  watch_key_ = window_.watch_socket(stream_.socket(), *this, FD_READ | FD_WRITE | FD_CLOSE);
  return watch_key_ != 0;
}

void Win32ServerConnection::release_socket() {
  if (watch_key_ != 0) window_.unwatch_socket(watch_key_);
  watch_key_ = 0;
  stream_.close_socket();
}

void Win32ServerConnection::note() {
  if (has_pending()) window_.kick();
}

std::string Win32ServerConnection::receive_all() {
  if (!closed_) stream_.pull(kReceiveCap);
  std::string bytes = stream_.take_received();
  note();
  return bytes;
}

void Win32ServerConnection::send(std::string_view bytes) {
  if (closed_) return;
  stream_.send(bytes);
  note();
}

void Win32ServerConnection::close() {
  if (closed_) return;
  finish();
}

// Inside a read handler of this connection, bytes it was offered and has not taken yet keep
// the end away; bytes never offered get their read event first.
bool Win32ServerConnection::has_pending() const {
  if (closed_ || stream_.end() == Stream::End::none) return false;
  return read_depth_ == 0 || stream_.unoffered() || stream_.all_taken();
}

void Win32ServerConnection::on_socket_event(long event, int error) {
  if (closed_) return;
  if (stream_.service(event, error, kReadCap)) {
    deliver_read();
    if (closed_) return;
  }
  if (has_pending()) deliver_end();
}

// The object outlives its own handlers (closed connections are released only after the
// outermost handler of ours), so no liveness check is needed here; only closed_ and listener_
// change.
void Win32ServerConnection::deliver_read() {
  stream_.mark_offered();
  if (!listener_) return;
  std::function<void(ServerConnection&)> handler = listener_->on_client_read;
  ++read_depth_;
  if (handler) window_.guarded([&] { handler(*this); });
  --read_depth_;
  note();
}

void Win32ServerConnection::deliver_end() {
  stream_.drain();
  while (stream_.unoffered() && !closed_) deliver_read();
  if (closed_) return;
  // A running read handler that has not taken its bytes yet may still do so; the end waits for
  // that, or for the handler to return.
  if (read_depth_ > 0 && !stream_.all_taken()) return;
  // The listener has no error event: a failure ends the connection like a close by the
  // peer, and is reported.
  if (stream_.end() == Stream::End::failed) window_.report("socket error " + std::to_string(stream_.end_code()));
  finish();
}

void Win32ServerConnection::finish() {
  closed_ = true;
  release_socket();
  if (Win32ListenSocket* listener = listener_) {
    listener_ = nullptr;
    listener->connection_closed(*this);
  }
}

void Win32ServerConnection::drop() {
  closed_ = true;
  listener_ = nullptr;
  release_socket();
}

// --- the listener ---

Win32ListenSocket::Win32ListenSocket(MessageWindow& window) : window_(window), resume_(window) {
  resume_.set_interval(200);
  resume_.on_timer = [this] {
    resume_.set_enabled(false);
    paused_ = false;
    accept_waiting();
  };
}

Win32ListenSocket::~Win32ListenSocket() { close(); }

void Win32ListenSocket::set_port(int port) {
  if (port == port_) return;
  if (is_open()) throw SocketError("cannot change the port of an open listener", wsa::kInvalidArgument);
  port_ = port;
}

void Win32ListenSocket::open() {
  if (is_open()) return;
  if (port_ < 0 || port_ > 65535)
    throw SocketError("cannot listen on port " + std::to_string(port_), wsa::kAddressNotAvailable);
  if (const int err = winsock_ready(); err != 0) throw_socket_error(err, "WSAStartup");
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw_socket_error(::WSAGetLastError(), "socket");
  auto fail = [s](const char* api) {
    const int err = ::WSAGetLastError();
    ::closesocket(s);
    throw_socket_error(err, api);
  };
  const BOOL yes = TRUE;
  if (::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes) != 0)
    fail("setsockopt");
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = ::htonl(INADDR_ANY);
  sin.sin_port = ::htons(static_cast<u_short>(port_));
  if (::bind(s, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) fail("bind");
  if (::listen(s, SOMAXCONN) != 0) fail("listen");
  int len = sizeof sin;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&sin), &len) != 0) fail("getsockname");
  const UINT key = window_.watch_socket(s, *this, FD_ACCEPT);
  if (key == 0) fail("WSAAsyncSelect");
  watch_key_ = key;
  bound_port_ = ::ntohs(sin.sin_port);
  socket_ = s;
  ++opened_;
}

void Win32ListenSocket::close() {
  if (!is_open()) return;
  window_.unwatch_socket(watch_key_);
  watch_key_ = 0;
  ::closesocket(socket_);
  socket_ = INVALID_SOCKET;
  bound_port_ = 0;
  paused_ = false;
  resume_.set_enabled(false);
  drop_all();
}

void Win32ListenSocket::drop_all() {
  std::vector<std::unique_ptr<Win32ServerConnection>> dropped;
  dropped.swap(live_);
  for (auto& connection : dropped) {
    connection->drop();
    window_.release_later(std::shared_ptr<Win32ServerConnection>(std::move(connection)));
  }
}

ServerConnection& Win32ListenSocket::connection(std::size_t index) {
  if (index >= live_.size()) throw std::out_of_range("no client connection " + std::to_string(index));
  return *live_[index];
}

void Win32ListenSocket::connection_closed(Win32ServerConnection& connection) {
  for (auto it = live_.begin(); it != live_.end(); ++it) {
    if (it->get() != &connection) continue;
    std::shared_ptr<Win32ServerConnection> keep(std::move(*it));
    live_.erase(it);
    window_.release_later(std::move(keep));
    break;
  }
  std::function<void(ServerConnection&)> handler = on_client_closed;
  if (handler) window_.guarded([&] { handler(connection); });
}

// Out of sockets or memory, accept() keeps failing while the connection waits: stop taking
// connections for a moment instead of spinning on FD_ACCEPT, and say why.
void Win32ListenSocket::pause_accepting() {
  paused_ = true;
  resume_.set_enabled(true);
}

void Win32ListenSocket::on_socket_event(long event, int /*error*/) {
  if (event == FD_ACCEPT) accept_waiting();
}

void Win32ListenSocket::accept_waiting() {
  const std::uint64_t opened = opened_;
  const std::weak_ptr<char> life = life_;
  while (is_open() && !paused_) {
    sockaddr_in sin{};
    int len = sizeof sin;
    const SOCKET s = ::accept(socket_, reinterpret_cast<sockaddr*>(&sin), &len);
    if (s == INVALID_SOCKET) {
      const int err = ::WSAGetLastError();
      if (err == WSAEINTR || err == WSAECONNRESET) continue;
      if (err == WSAEWOULDBLOCK) return;
      window_.report("socket error " + std::to_string(err) + " accepting a connection");
      pause_accepting();
      return;
    }
    auto connection = std::make_unique<Win32ServerConnection>(*this, window_, s, dotted(sin.sin_addr));
    if (!connection->watch()) continue;  // its destructor closes the socket
    live_.push_back(std::move(connection));
    Win32ServerConnection& accepted = *live_.back();
    std::function<void(ServerConnection&)> handler = on_accept;
    if (handler) window_.guarded([&] { handler(accepted); });
    if (life.expired() || opened != opened_) return;
  }
}

}  // namespace platform::win32
