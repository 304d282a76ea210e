#pragma once
// Plain blocking sockets on 127.0.0.1 that play the far end where a case needs what the
// platform's own sockets never do: refuse, reset, never answer, or be read at its own pace.
// BSD sockets on posix systems, WinSock on Windows.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace contract {

// A socket handle of either system; kNoSocket when there is none.
using RawSocket = std::intptr_t;
constexpr RawSocket kNoSocket = -1;

// A loopback port on which nothing listens: bound, never listening, held while it lives, so a
// connect to it is refused and no other test can take it meanwhile.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  RawSocket socket_ = kNoSocket;
  int port_ = 0;
};

// A blocking listener on 127.0.0.1 with a system-chosen port.
class RawListener {
 public:
  RawListener();
  ~RawListener();
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;
  int port() const { return port_; }
  // A connection that is already waiting (the caller has pumped the connect), or kNoSocket.
  RawSocket accept_now();

 private:
  RawSocket socket_ = kNoSocket;
  int port_ = 0;
};

// A server that never answers: a listener that never accepts, whose backlog is already full
// of connections it holds, so a further connect gets no reply at all.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }

 private:
  RawSocket socket_ = kNoSocket;
  int port_ = 0;
  std::vector<RawSocket> fillers_;
};

// A name server that never answers: a UDP socket on 127.0.0.1 that reads every query and
// drops it, on a thread of its own.
class DroppingNameServer {
 public:
  DroppingNameServer();
  ~DroppingNameServer();
  DroppingNameServer(const DroppingNameServer&) = delete;
  DroppingNameServer& operator=(const DroppingNameServer&) = delete;
  int port() const { return port_; }
  // Queries read and dropped so far.
  int dropped() const { return dropped_.load(); }

 private:
  RawSocket socket_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> dropped_{0};
  std::thread reader_;
};

// A resolver's question to the name server on 127.0.0.1:`port`, asked over UDP from a socket of
// its own: the answer's text, or "" when none comes within `ms`.
std::string ask_name_server(int port, const std::string& question, int ms);

// A blocking connect to 127.0.0.1:port; kNoSocket on failure.
RawSocket raw_connect(int port);
// The same to another loopback address `to` (host byte order, such as 0x7F000002), from the
// loopback address `from` (0: the system's choice); kNoSocket on failure.
RawSocket raw_connect_between(std::uint32_t from, std::uint32_t to, int port);
void raw_close(RawSocket s);
// Ends a connection with a reset instead of an orderly close.
void raw_reset(RawSocket s);
// Sends the end of the stream and keeps the socket open for reading.
void raw_shutdown_write(RawSocket s);
// Reads whatever the socket gets within `ms`, until the peer closes; "" on close.
std::string raw_read(RawSocket s, int ms, bool* peer_closed = nullptr);
void raw_write(RawSocket s, const std::string& bytes);

// A payload whose every byte depends on its position, to catch lost, doubled or reordered
// chunks.
std::string pattern(std::size_t size);

}  // namespace contract
