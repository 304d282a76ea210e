#include "far_end.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <stdexcept>

#include "tests/support/loopback_address.h"

namespace contract {

namespace {

#ifdef _WIN32
using Native = SOCKET;
using AddressLength = int;
constexpr int kNoSignal = 0;  // WinSock raises no signal on a broken connection
#else
using Native = int;
using AddressLength = socklen_t;
constexpr int kNoSignal = MSG_NOSIGNAL;
#endif

Native native(RawSocket s) { return static_cast<Native>(s); }

void start_sockets() {
#ifdef _WIN32
  // Once for the whole program: the count WSAStartup keeps is never brought back down, so
  // WinSock stays up for the platform's own sockets too.
  static const bool started = [] {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup");
    return true;
  }();
  (void)started;
#endif
}

RawSocket new_socket() {
  start_sockets();
  const Native s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
#ifdef _WIN32
  if (s == INVALID_SOCKET) throw std::runtime_error("socket");
#else
  if (s < 0) throw std::runtime_error("socket");
#endif
  return static_cast<RawSocket>(s);
}

void close_native(RawSocket s) {
  if (s == kNoSocket) return;
#ifdef _WIN32
  ::closesocket(native(s));
#else
  ::close(native(s));
#endif
}

RawSocket bound_socket(int& port) {
  const RawSocket s = new_socket();
  sockaddr_in sin = test_support::loopback_address(0);
  if (::bind(native(s), reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
    close_native(s);
    throw std::runtime_error("bind");
  }
  AddressLength len = sizeof sin;
  ::getsockname(native(s), reinterpret_cast<sockaddr*>(&sin), &len);
  port = ntohs(sin.sin_port);
  return s;
}

// Waits until the socket is readable (or writable) for at most `ms`.
bool ready(RawSocket s, int ms, bool for_write = false) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(native(s), &set);
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  const int nfds = static_cast<int>(native(s)) + 1;  // ignored by WinSock
  const int n = for_write ? ::select(nfds, nullptr, &set, nullptr, &tv)
                          : ::select(nfds, &set, nullptr, nullptr, &tv);
  return n == 1;
}

void set_blocking(RawSocket s, bool blocking) {
#ifdef _WIN32
  u_long nonblocking = blocking ? 0 : 1;
  ::ioctlsocket(native(s), FIONBIO, &nonblocking);
#else
  const int flags = ::fcntl(native(s), F_GETFL);
  ::fcntl(native(s), F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
#endif
}

}  // namespace

RefusingPort::RefusingPort() { socket_ = bound_socket(port_); }
RefusingPort::~RefusingPort() { close_native(socket_); }

RawListener::RawListener() {
  socket_ = bound_socket(port_);
  ::listen(native(socket_), 16);
}
RawListener::~RawListener() { close_native(socket_); }

RawSocket RawListener::accept_now() {
  if (!ready(socket_, 2000)) return kNoSocket;
  const Native s = ::accept(native(socket_), nullptr, nullptr);
#ifdef _WIN32
  return s == INVALID_SOCKET ? kNoSocket : static_cast<RawSocket>(s);
#else
  return s < 0 ? kNoSocket : static_cast<RawSocket>(s);
#endif
}

// The smallest backlog the system allows, then connects until one is left without an answer:
// that one holds its place too, so the queue stays full for the connects that follow.
SilentServer::SilentServer() {
  socket_ = bound_socket(port_);
  ::listen(native(socket_), 0);
  for (int i = 0; i < 64; ++i) {
    const RawSocket s = new_socket();
    fillers_.push_back(s);
    set_blocking(s, false);
    sockaddr_in sin = test_support::loopback_address(port_);
    ::connect(native(s), reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    if (!ready(s, 200, true)) return;
  }
  throw std::runtime_error("the listener's backlog never filled");
}

SilentServer::~SilentServer() {
  for (const RawSocket s : fillers_) close_native(s);
  close_native(socket_);
}

RawSocket raw_connect(int port) {
  const RawSocket s = new_socket();
  sockaddr_in sin = test_support::loopback_address(port);
  if (::connect(native(s), reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
    close_native(s);
    return kNoSocket;
  }
  return s;
}

RawSocket raw_connect_between(std::uint32_t from, std::uint32_t to, int port) {
  const RawSocket s = new_socket();
  if (from != 0) {
    sockaddr_in source = test_support::loopback_address(0);
    source.sin_addr.s_addr = htonl(from);
    if (::bind(native(s), reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
      close_native(s);
      return kNoSocket;
    }
  }
  sockaddr_in sin = test_support::loopback_address(port);
  sin.sin_addr.s_addr = htonl(to);
  if (::connect(native(s), reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
    close_native(s);
    return kNoSocket;
  }
  return s;
}

void raw_close(RawSocket s) { close_native(s); }

void raw_reset(RawSocket s) {
  linger l{};
  l.l_onoff = 1;
  l.l_linger = 0;
  ::setsockopt(native(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
  close_native(s);
}

void raw_shutdown_write(RawSocket s) {
#ifdef _WIN32
  ::shutdown(native(s), SD_SEND);
#else
  ::shutdown(native(s), SHUT_WR);
#endif
}

std::string raw_read(RawSocket s, int ms, bool* peer_closed) {
  std::string got;
  if (peer_closed) *peer_closed = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    if (!ready(s, left > 0 ? static_cast<int>(left) : 0)) return got;
    char buf[65536];
    const auto n = ::recv(native(s), buf, sizeof buf, 0);
    if (n <= 0) {
      if (peer_closed) *peer_closed = true;
      return got;
    }
    got.append(buf, static_cast<std::size_t>(n));
  }
}

void raw_write(RawSocket s, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n =
        ::send(native(s), bytes.data() + done, static_cast<int>(bytes.size() - done), kNoSignal);
    if (n <= 0) throw std::runtime_error("raw_write");
    done += static_cast<std::size_t>(n);
  }
}

std::string pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return s;
}

namespace {

RawSocket new_udp_socket() {
  start_sockets();
  const Native s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
#ifdef _WIN32
  if (s == INVALID_SOCKET) throw std::runtime_error("socket");
#else
  if (s < 0) throw std::runtime_error("socket");
#endif
  return static_cast<RawSocket>(s);
}

sockaddr_in loopback(int port) { return test_support::loopback_address(port); }

bool readable_within(RawSocket s, int ms) { return ready(s, ms); }

}  // namespace

DroppingNameServer::DroppingNameServer() {
  socket_ = new_udp_socket();
  sockaddr_in sin = loopback(0);
  AddressLength len = sizeof sin;
  if (::bind(native(socket_), reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 ||
      ::getsockname(native(socket_), reinterpret_cast<sockaddr*>(&sin), &len) != 0) {
    close_native(socket_);
    throw std::runtime_error("the name server's socket");
  }
  port_ = ntohs(sin.sin_port);
  // Wakes now and then to see whether it should stop: a blocked receive cannot be ended the
  // same way on both systems.
  reader_ = std::thread([this] {
    char buf[1500];
    while (!stop_.load()) {
      if (!readable_within(socket_, 50)) continue;
      if (::recv(native(socket_), buf, sizeof buf, 0) > 0) ++dropped_;
    }
  });
}

DroppingNameServer::~DroppingNameServer() {
  stop_ = true;
  reader_.join();
  close_native(socket_);
}

std::string ask_name_server(int port, const std::string& question, int ms) {
  const RawSocket s = new_udp_socket();
  const sockaddr_in to = loopback(port);
  std::string answer;
  if (::sendto(native(s), question.data(), static_cast<int>(question.size()), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0 &&
      readable_within(s, ms)) {
    char buf[1500];
    const auto n = ::recv(native(s), buf, sizeof buf, 0);
    if (n > 0) answer.assign(buf, static_cast<std::size_t>(n));
  }
  close_native(s);
  return answer;
}

}  // namespace contract
