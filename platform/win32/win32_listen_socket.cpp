#include "platform/win32/win32_listen_socket.h"

#include "platform/win32/name_lookup.h"
#include "platform/win32/peer_owner.h"

namespace platform::win32 {
namespace {
constexpr std::size_t kReadCap = 1024 * 1024;
}  // namespace

// --- one accepted connection ---

Win32ServerConnection::Win32ServerConnection(Win32ListenSocket& listener, MessageWindow& window,
                                             SOCKET s, std::string peer)
    : ServerConnectionLogic(listener, window.platform(), stream_, std::move(peer)),
      window_(window),
      pending_id_(window.add_pending(*this)) {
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

PeerOwner Win32ServerConnection::find_peer_owner() const {
  const SOCKET s = stream_.socket();
  if (s == INVALID_SOCKET) return {};
  sockaddr_in peer{}, ours{};
  int peer_size = sizeof peer, our_size = sizeof ours;
  if (::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&ours), &our_size) != 0 ||
      peer.sin_family != AF_INET)
    return {};
  return decide_peer_owner(owner_lookup(), {peer.sin_addr.s_addr, ntohs(peer.sin_port)},
                           {ours.sin_addr.s_addr, ntohs(ours.sin_port)});
}

void Win32ServerConnection::release_socket() {
  if (watch_key_ != 0) window_.unwatch_socket(watch_key_);
  watch_key_ = 0;
  stream_.close_socket();
}

void Win32ServerConnection::note_progress() {
  if (event_held()) window_.kick();
}

void Win32ServerConnection::on_socket_event(long event, int error) {
  if (closed()) return;
  serviced(stream_.service(event, error, kReadCap));
}

// --- the listener ---

Win32ListenSocket::Win32ListenSocket(MessageWindow& window)
    : ListenSocketLogic(window.platform()), window_(window), resume_(window) {
  resume_.set_interval(200);
  resume_.on_timer = [this] {
    resume_.set_enabled(false);
    paused_ = false;
    accept_waiting();
  };
}

Win32ListenSocket::~Win32ListenSocket() { close(); }

void Win32ListenSocket::open() {
  if (is_open()) return;
  if (port() < 0 || port() > 65535)
    throw SocketError("cannot listen on port " + std::to_string(port()), wsa::kAddressNotAvailable);
  if (const int err = winsock_ready(); err != 0) throw_socket_error(err, "WSAStartup");
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw_socket_error(::WSAGetLastError(), "socket");
  auto fail = [s](const char* api) {
    const int err = ::WSAGetLastError();
    ::closesocket(s);
    throw_socket_error(err, api);
  };
  const BOOL yes = TRUE;
  if (::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
                   sizeof yes) != 0)
    fail("setsockopt");
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  // Loopback only: the one client it serves is local, and nobody else should reach the port.
  sin.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  sin.sin_port = ::htons(static_cast<u_short>(port()));
  if (::bind(s, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) fail("bind");
  if (::listen(s, SOMAXCONN) != 0) fail("listen");
  int len = sizeof sin;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&sin), &len) != 0) fail("getsockname");
  const UINT key = window_.watch_socket(s, *this, FD_ACCEPT);
  if (key == 0) fail("WSAAsyncSelect");
  watch_key_ = key;
  socket_ = s;
  listening(::ntohs(sin.sin_port));
}

void Win32ListenSocket::close() {
  if (!is_open()) return;
  window_.unwatch_socket(watch_key_);
  watch_key_ = 0;
  ::closesocket(socket_);
  socket_ = INVALID_SOCKET;
  paused_ = false;
  resume_.set_enabled(false);
  stopped_listening();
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
  while (is_open() && !paused_) {
    sockaddr_in sin{};
    int len = sizeof sin;
    const SOCKET s = ::accept(socket_, reinterpret_cast<sockaddr*>(&sin), &len);
    if (s == INVALID_SOCKET) {
      const int err = ::WSAGetLastError();
      if (err == WSAEINTR || err == WSAECONNRESET) continue;
      if (err == WSAEWOULDBLOCK) return;
      window_.platform().report_quietly("socket error " + std::to_string(err) +
                                        " accepting a connection");
      pause_accepting();
      return;
    }
    auto connection =
        std::make_unique<Win32ServerConnection>(*this, window_, s, dotted(sin.sin_addr));
    if (!connection->watch()) continue;  // its destructor closes the socket
    if (!accepted(std::move(connection))) return;
  }
}

}  // namespace platform::win32
