#include "platform/win32/win32_client_socket.h"

#include <cstring>
#include <functional>

#include "platform/win32/name_lookup.h"

namespace platform::win32 {
namespace {
// One read event takes at most this much from WinSock; WinSock posts FD_READ again for the
// rest, so a fast sender cannot keep the thread from its other messages.
constexpr std::size_t kReadCap = 1024 * 1024;
// receive_all() gives everything waiting, within reason.
constexpr std::size_t kReceiveCap = 16 * 1024 * 1024;
}  // namespace

Win32ClientSocket::Win32ClientSocket(MessageWindow& window)
    : window_(window), pending_id_(window.add_pending(*this)) {}

Win32ClientSocket::~Win32ClientSocket() {
  window_.remove_pending(pending_id_);
  abandon_lookup();
  drop_socket();
}

void Win32ClientSocket::set_host(const std::string& host) {
  if (host == host_) return;
  if (state_ != State::closed) throw SocketError("cannot change the host of an open socket", wsa::kInvalidArgument);
  host_ = host;
}

void Win32ClientSocket::set_port(int port) {
  if (port == port_) return;
  if (state_ != State::closed) throw SocketError("cannot change the port of an open socket", wsa::kInvalidArgument);
  port_ = port;
}

// The socket goes, and so does its registration: what is still queued for it is dropped.
void Win32ClientSocket::drop_socket() {
  if (watch_key_ != 0) window_.unwatch_socket(watch_key_);
  watch_key_ = 0;
  stream_.close_socket();
}

void Win32ClientSocket::abandon_lookup() {
  if (lookup_) window_.forget_lookup(lookup_);
  lookup_ = nullptr;
}

void Win32ClientSocket::note() {
  if (has_pending()) window_.kick();
}

void Win32ClientSocket::open() {
  if (state_ != State::closed) return;
  ++attempt_;
  stream_.attach(INVALID_SOCKET);
  peer_.clear();
  open_error_ = 0;
  if (port_ < 0 || port_ > 65535) return refuse(wsa::kAddressNotAvailable);
  if (const int err = winsock_ready(); err != 0) return refuse(err);
  in_addr address{};
  if (parse_dotted(host_, address)) return start_connect(address);
  if (host_.empty()) return refuse(wsa::kHostNotFound);
  lookup_ = window_.start_lookup(host_, *this);
  if (!lookup_) return refuse(lookup_error(::WSAGetLastError()));
  state_ = State::resolving;
}

// Whatever becomes of the attempt is told by an event of a later message, never inside open().
void Win32ClientSocket::start_connect(const in_addr& address) {
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return refuse(::WSAGetLastError());
  stream_.attach(s);
  watch_key_ = window_.watch_socket(s, *this, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE);
  if (watch_key_ == 0) {
    const int err = ::WSAGetLastError();
    drop_socket();
    return refuse(err);
  }
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = ::htons(static_cast<u_short>(port_));
  sin.sin_addr = address;
  if (::connect(s, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == SOCKET_ERROR) {
    const int err = ::WSAGetLastError();
    if (err != WSAEWOULDBLOCK) {
      drop_socket();
      return refuse(err);
    }
  }
  state_ = State::connecting;
}

void Win32ClientSocket::refuse(int code) {
  drop_socket();
  open_error_ = code;
  state_ = State::refused;
  window_.kick();
}

void Win32ClientSocket::close() {
  switch (state_) {
    case State::closed:
      return;
    case State::resolving:
    case State::connecting:
    case State::refused:
      // Abandoned quietly: it never connected, so nothing is there to disconnect.
      abandon_lookup();
      drop_socket();
      open_error_ = 0;
      state_ = State::closed;
      return;
    case State::active:
    case State::broken:
      drop_socket();
      state_ = State::closed;
      fire_disconnect();
      return;
  }
}

std::string Win32ClientSocket::receive_all() {
  if (state_ == State::active) stream_.pull(kReceiveCap);
  std::string bytes = stream_.take_received();
  note();
  return bytes;
}

void Win32ClientSocket::send(std::string_view bytes) {
  if (state_ != State::active) return;
  stream_.send(bytes);
  note();
}

bool Win32ClientSocket::has_pending() const {
  if (state_ == State::refused) return true;
  return state_ == State::active && stream_.end() != Stream::End::none && read_depth_ == 0;
}

void Win32ClientSocket::run_pending() {
  if (state_ == State::refused) {
    const int code = open_error_;
    open_error_ = 0;
    state_ = State::closed;
    raise_error(code);
  } else if (has_pending()) {
    deliver_end();
  }
}

void Win32ClientSocket::on_lookup_done(int error, const hostent* host) {
  lookup_ = nullptr;
  if (state_ != State::resolving) return;
  if (error == 0 && host && host->h_addrtype == AF_INET && host->h_length == sizeof(in_addr) &&
      host->h_addr_list && host->h_addr_list[0]) {
    in_addr address{};
    std::memcpy(&address, host->h_addr_list[0], sizeof address);
    start_connect(address);
    return;
  }
  state_ = State::closed;
  raise_error(lookup_error(error == 0 ? WSANO_DATA : error));
}

void Win32ClientSocket::on_socket_event(long event, int error) {
  if (state_ == State::connecting) {
    if (event == FD_CONNECT) finish_connect(error);
    return;
  }
  if (state_ != State::active) return;
  const std::uint64_t attempt = attempt_;
  const std::weak_ptr<char> life = life_;
  if (stream_.service(event, error, kReadCap)) {
    deliver_read();
    if (life.expired() || attempt != attempt_ || state_ != State::active) return;
  }
  if (has_pending()) deliver_end();
}

void Win32ClientSocket::finish_connect(int error) {
  int err = error;
  if (err == 0) {
    sockaddr_in peer{};
    int len = sizeof peer;
    if (::getpeername(stream_.socket(), reinterpret_cast<sockaddr*>(&peer), &len) == 0)
      peer_ = dotted(peer.sin_addr);
    else
      err = ::WSAGetLastError();
  }
  if (err != 0) {
    drop_socket();
    state_ = State::closed;
    raise_error(err);
    return;
  }
  state_ = State::active;
  std::function<void()> handler = on_connect;
  if (handler) window_.guarded(handler);
}

void Win32ClientSocket::deliver_read() {
  const std::weak_ptr<char> life = life_;
  stream_.mark_offered();
  ++read_depth_;
  std::function<void()> handler = on_read;
  if (handler) window_.guarded(handler);
  if (life.expired()) return;
  --read_depth_;
}

// The peer ended the connection: first what it sent before, then the end itself.
void Win32ClientSocket::deliver_end() {
  const std::uint64_t attempt = attempt_;
  const std::weak_ptr<char> life = life_;
  stream_.drain();
  while (stream_.unoffered()) {
    deliver_read();
    if (life.expired() || attempt != attempt_ || state_ != State::active || read_depth_ > 0) return;
  }
  if (stream_.end() == Stream::End::peer_closed) {
    drop_socket();
    state_ = State::closed;
    fire_disconnect();
    return;
  }
  state_ = State::broken;
  drop_socket();
  raise_error(stream_.end_code());
}

// The error event. A code the handler leaves standing is reported, and a connection it
// leaves broken is closed, with its disconnect event.
void Win32ClientSocket::raise_error(int code) {
  const std::uint64_t attempt = attempt_;
  const std::weak_ptr<char> life = life_;
  int left = code;
  std::function<void(int&)> handler = on_error;
  if (handler) window_.guarded([&] { handler(left); });
  if (life.expired() || left == 0) return;
  window_.report("socket error " + std::to_string(left));
  if (attempt == attempt_ && state_ == State::broken) close();
}

void Win32ClientSocket::fire_disconnect() {
  const std::uint64_t attempt = attempt_;
  const std::weak_ptr<char> life = life_;
  std::function<void()> handler = on_disconnect;
  if (handler) window_.guarded(handler);
  if (life.expired()) return;
  if (attempt == attempt_ && state_ == State::closed) peer_.clear();
}

}  // namespace platform::win32
