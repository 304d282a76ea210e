#include "platform/win32/win32_client_socket.h"

#include <cstring>

#include "platform/win32/name_lookup.h"

namespace platform::win32 {
namespace {
// One read event takes at most this much from WinSock; WinSock posts FD_READ again for the
// rest, so a fast sender cannot keep the thread from its other messages.
constexpr std::size_t kReadCap = 1024 * 1024;
}  // namespace

// The peer's name as WinSock's asynchronous reverse lookup finds it: the answer comes as a
// message of the platform's window, and a wait takes that message alone.
class WinsockPeerLookup final : public PeerLookup, private LookupClient {
 public:
  explicit WinsockPeerLookup(MessageWindow& window) : window_(window) {}
  ~WinsockPeerLookup() override { cancel(); }
  WinsockPeerLookup(const WinsockPeerLookup&) = delete;
  WinsockPeerLookup& operator=(const WinsockPeerLookup&) = delete;

  bool start(const in_addr& address) {
    task_ = window_.start_peer_name_lookup(address, *this);
    return task_ != nullptr;
  }
  // Even with 0 an answer already queued is taken.
  std::string wait(std::uint32_t ms) override {
    if (task_) window_.wait_for_peer_name(task_, ms);
    return name_;
  }
  // An answer still to come is not wanted any more; one already taken is kept.
  void cancel() {
    if (task_) window_.cancel_lookup(task_);
    task_ = nullptr;
  }

 private:
  void on_lookup_done(int error, const hostent* host) override {
    task_ = nullptr;
    if (error == 0 && host && host->h_name) name_ = host->h_name;
  }

  MessageWindow& window_;
  HANDLE task_ = nullptr;
  std::string name_;
};

Win32ClientSocket::Win32ClientSocket(MessageWindow& window)
    : ClientSocketLogic(window.platform(), stream_),
      window_(window),
      pending_id_(window.add_pending(*this)) {}

Win32ClientSocket::~Win32ClientSocket() {
  window_.remove_pending(pending_id_);
  abandon_lookup();
  release_socket();
}

// The socket goes, and so does its registration: what is still queued for it is dropped.
void Win32ClientSocket::release_socket() {
  if (watch_key_ != 0) window_.unwatch_socket(watch_key_);
  watch_key_ = 0;
  stream_.close_socket();
  if (peer_name_lookup_) {
    // The disconnect handler that may follow still has a name that is already here.
    (void)peer_name_lookup_->wait(0);
    peer_name_lookup_->cancel();
    peer_name_lookup_.reset();
  }
}

void Win32ClientSocket::abandon_lookup() {
  if (lookup_) window_.forget_lookup(lookup_);
  lookup_ = nullptr;
}

void Win32ClientSocket::note_progress() {
  if (event_held()) window_.kick();
}

void Win32ClientSocket::begin_open() {
  if (const int err = winsock_ready(); err != 0) return refuse(err);
  in_addr address{};
  if (parse_dotted(host(), address)) return start_connect(address);
  if (host().empty()) return refuse(wsa::kHostNotFound);
  lookup_ = window_.start_lookup(host(), *this);
  if (!lookup_) return refuse(lookup_error(::WSAGetLastError()));
  start_resolving();
}

void Win32ClientSocket::start_connect(const in_addr& address) {
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return refuse(::WSAGetLastError());
  stream_.attach(s);
  watch_key_ = window_.watch_socket(s, *this, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE);
  if (watch_key_ == 0) return refuse(::WSAGetLastError());
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = ::htons(static_cast<u_short>(port()));
  sin.sin_addr = address;
  if (::connect(s, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == SOCKET_ERROR) {
    const int err = ::WSAGetLastError();
    if (err != WSAEWOULDBLOCK) return refuse(err);
  }
  start_connecting(dotted(address));
}

std::shared_ptr<PeerLookup> Win32ClientSocket::start_peer_lookup(const std::string& dotted) {
  if (window_.resolver()) return start_peer_lookup_thread(window_.resolver(), dotted);
  in_addr address{};
  if (!parse_dotted(dotted, address)) return nullptr;
  auto lookup = std::make_shared<WinsockPeerLookup>(window_);
  if (!lookup->start(address)) return nullptr;
  peer_name_lookup_ = lookup;
  return lookup;
}

void Win32ClientSocket::on_lookup_done(int error, const hostent* host) {
  lookup_ = nullptr;
  if (state() != State::resolving) return;
  if (error == 0 && host && host->h_addrtype == AF_INET && host->h_length == sizeof(in_addr) &&
      host->h_addr_list && host->h_addr_list[0]) {
    in_addr address{};
    std::memcpy(&address, host->h_addr_list[0], sizeof address);
    return start_connect(address);
  }
  lookup_failed(lookup_error(error == 0 ? WSANO_DATA : error));
}

void Win32ClientSocket::on_socket_event(long event, int error) {
  if (state() == State::connecting) {
    if (event == FD_CONNECT) finish_connect(error);
    return;
  }
  if (state() == State::active) serviced(stream_.service(event, error, kReadCap));
}

void Win32ClientSocket::finish_connect(int error) {
  if (error != 0) return connect_failed(error);
  sockaddr_in peer{};
  int len = sizeof peer;
  if (::getpeername(stream_.socket(), reinterpret_cast<sockaddr*>(&peer), &len) != 0)
    return connect_failed(::WSAGetLastError());
  connected(dotted(peer.sin_addr));
}

}  // namespace platform::win32
