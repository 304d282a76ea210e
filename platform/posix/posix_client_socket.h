#pragma once
// The TOC side on real sockets: a non-blocking connect (the name looked up off the thread),
// then reads, queued writes and the end of the connection as messages of the loop.
//
// The end of a connection caused by the peer (its close, a reset) is held back while the read
// handler runs, even across a pumped wait inside it, and delivered right after it returns;
// bytes that arrived before the end are always offered to the read handler first. A close by
// the program runs the disconnect handler at once, nested inside close().
#include <cstdint>
#include <memory>
#include <string>

#include "platform/posix/event_loop.h"
#include "platform/posix/name_lookup.h"
#include "platform/posix/stream.h"
#include "platform/sockets.h"

namespace platform::posix {

class PosixClientSocket final : public ClientSocket, private Watcher {
 public:
  explicit PosixClientSocket(EventLoop& loop);
  // Closes without running any handler.
  ~PosixClientSocket() override;

  void set_host(const std::string& host) override;
  std::string host() const override { return host_; }
  void set_port(int port) override;
  int port() const override { return port_; }

  void open() override;
  void close() override;
  bool active() const override { return state_ == State::active || state_ == State::broken; }
  bool connecting() const override {
    return state_ == State::resolving || state_ == State::connecting || state_ == State::refused;
  }

  std::string receive_all() override;
  void send(std::string_view bytes) override;
  // Still given while the disconnect handler runs, so that it can name the peer.
  std::string peer_address() const override { return peer_; }

 private:
  enum class State {
    closed,
    resolving,   // the name lookup runs
    connecting,  // connect() in progress
    refused,     // the open failed at once; its error event waits for the next round
    active,
    broken,      // a failure on the connection was reported and handled: no more traffic,
                 // but active until the program closes it
  };

  int poll_fd() const override;
  short poll_events() const override;
  void on_ready(short revents) override;
  bool has_pending() const override;
  void run_pending() override;

  void watch();
  void unwatch();
  void start_connect(const in_addr& address);
  void refuse(int code);
  void finish_lookup();
  void finish_connect(short revents);
  void deliver_read();
  void deliver_end();
  void raise_error(int code);
  void fire_disconnect();

  EventLoop& loop_;
  std::string host_;
  int port_ = 0;
  State state_ = State::closed;
  EventLoop::Id watch_id_ = 0;
  std::shared_ptr<PendingLookup> lookup_;
  Stream stream_;
  int open_error_ = 0;
  int read_depth_ = 0;        // read handlers of this socket on the stack
  std::uint64_t attempt_ = 0;  // counts open() calls; a handler's changes are seen by it
  std::string peer_;
  std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace platform::posix
