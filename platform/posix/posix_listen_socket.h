#pragma once
// The IRC side on real sockets: a listener on every local IPv4 address and its accepted
// connections. A connection that closes (by the peer or the program) stops counting at once;
// its object lives on until the outermost round of messages ends, so a handler's reference
// stays good. What arrived before a peer's close is offered first. Unlike the client socket's
// disconnect, the close does not wait for the whole read handler: once the handler has taken
// every byte, the next round of messages delivers it, a pumped wait inside that handler
// included, so that nothing the program writes meanwhile goes to a connection that is gone.
#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/event_loop.h"
#include "platform/posix/posix_timer.h"
#include "platform/posix/stream.h"
#include "platform/sockets.h"

namespace platform::posix {

class PosixListenSocket;

class PosixServerConnection final : public ServerConnection, private Watcher {
 public:
  PosixServerConnection(PosixListenSocket& listener, EventLoop& loop, int fd, std::string peer);
  ~PosixServerConnection() override;

  std::string peer_address() const override { return peer_; }
  std::string receive_all() override;
  void send(std::string_view bytes) override;
  void close() override;
  bool closed() const override { return closed_; }

 private:
  friend class PosixListenSocket;

  int poll_fd() const override;
  short poll_events() const override { return static_cast<short>(POLLIN | (stream_.wants_write() ? POLLOUT : 0)); }
  void on_ready(short revents) override;
  bool has_pending() const override;
  void run_pending() override { deliver_end(); }

  // The listener closed or went away: the descriptor goes, no handler runs.
  void drop();
  void deliver_read();
  void deliver_end();
  void finish();

  PosixListenSocket* listener_;
  EventLoop& loop_;
  EventLoop::Id watch_id_ = 0;
  Stream stream_;
  std::string peer_;
  bool closed_ = false;
  int read_depth_ = 0;
};

class PosixListenSocket final : public ListenSocket, private Watcher {
 public:
  explicit PosixListenSocket(EventLoop& loop);
  // Closes, dropping every connection, without running any handler.
  ~PosixListenSocket() override;

  void set_port(int port) override;
  int port() const override { return port_; }
  void open() override;
  void close() override;
  bool is_open() const override { return fd_ >= 0; }

  std::size_t connection_count() const override { return live_.size(); }
  ServerConnection& connection(std::size_t index) override;

  int bound_port() const override { return bound_port_; }

 private:
  friend class PosixServerConnection;

  int poll_fd() const override { return paused_ ? -1 : fd_; }
  short poll_events() const override { return POLLIN; }
  void on_ready(short revents) override;

  void connection_closed(PosixServerConnection& connection);
  void drop_all();
  void pause_accepting();

  EventLoop& loop_;
  int port_ = 0;
  int fd_ = -1;
  int bound_port_ = 0;
  EventLoop::Id watch_id_ = 0;
  std::uint64_t opened_ = 0;  // counts open() calls that succeeded
  std::vector<std::unique_ptr<PosixServerConnection>> live_;
  PosixTimer resume_;  // ends a pause in accepting
  bool paused_ = false;
  std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace platform::posix
