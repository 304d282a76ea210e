#pragma once
// Real sockets on 127.0.0.1 for the tests that run the gateway on the posix backend: the TOC
// server's listening end on a port the system picks, and connections that collect what
// arrives without blocking, so that a test can play the server (or the IRC client) on the
// gateway's own thread, or on a thread of its own with bounded waits.
#include <memory>
#include <string>
#include <string_view>

namespace test_support {

// One end of a loopback connection, non-blocking; what arrives collects in `inbox`.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(int fd);  // takes the descriptor over; -1 for none
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Takes in what has arrived, without waiting; notes the peer's close.
  void poll_in();
  // Waits until `inbox` holds `n` bytes; false when the peer closes first or nothing arrives
  // within `ms` of the last bytes.
  bool wait_for(std::size_t n, int ms);
  // Sends all of `bytes`; gives up when the connection fails.
  void write(std::string_view bytes);

  // Removes and returns the first `n` bytes of `inbox` (fewer when it holds fewer).
  std::string take(std::size_t n);
  // Removes and returns everything up to and including the first `needle`; "" when absent.
  std::string take_through(std::string_view needle);
  // The next whole FLAP frame, removed; "" when none is complete.
  std::string take_frame();
  // Waits for the next whole FLAP frame as wait_for does, and removes it; "" when none came.
  std::string wait_frame(int ms);

  std::string inbox;
  bool closed_by_peer = false;

 private:
  int fd_;
};

// The TOC server's listening socket: 127.0.0.1, a port the system picks, non-blocking.
class LoopbackTocServer {
 public:
  LoopbackTocServer();
  ~LoopbackTocServer();
  LoopbackTocServer(const LoopbackTocServer&) = delete;
  LoopbackTocServer& operator=(const LoopbackTocServer&) = delete;

  bool listening() const { return fd_ >= 0; }
  int port() const { return port_; }  // 0 when it could not listen
  // Waits up to `ms` for a connection to accept.
  bool wait_for_connect(int ms);
  // The connection that waits to be accepted; null when none does.
  std::unique_ptr<LoopbackPeer> accept_now();

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A connection to 127.0.0.1:`port`; not valid() when it failed.
std::unique_ptr<LoopbackPeer> loopback_connect(int port);

}  // namespace test_support
