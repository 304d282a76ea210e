#pragma once
// The IRC side on real sockets: a listener on every local IPv4 address and its accepted
// connections. What each happening leads to is the common listener logic; this is the
// descriptors and the poll loop's view of them.
#include <poll.h>

#include <cstdint>
#include <string>

#include "platform/listen_socket_logic.h"
#include "platform/posix/event_loop.h"
#include "platform/posix/posix_timer.h"
#include "platform/posix/stream.h"

namespace platform::posix {

class PosixListenSocket;

class PosixServerConnection final : public ServerConnectionLogic, private Watcher {
 public:
  PosixServerConnection(PosixListenSocket& listener, EventLoop& loop, int fd, std::string peer);
  ~PosixServerConnection() override;

  // Names the connection to a traffic watch.
  std::uint64_t watch_id() const { return serial_; }

 private:
  // The logic's part.
  PeerOwner find_peer_owner() const override;
  void release_socket() override;

  // The loop's part.
  int poll_fd() const override;
  short poll_events() const override {
    return static_cast<short>(POLLIN | (stream_.wants_write() ? POLLOUT : 0));
  }
  void on_ready(short revents) override;
  bool has_pending() const override { return event_held(); }
  void run_pending() override { deliver_held_event(); }

  EventLoop& loop_;
  EventLoop::Id watch_id_ = 0;
  std::uint64_t serial_;
  Stream stream_{&loop_};
};

class PosixListenSocket final : public ListenSocketLogic, private Watcher {
 public:
  explicit PosixListenSocket(EventLoop& loop);
  // Closes, dropping every connection, without running any handler.
  ~PosixListenSocket() override;

  void open() override;
  void close() override;
  bool is_open() const override { return fd_ >= 0; }

 private:
  void release_later(std::shared_ptr<void> object) override {
    loop_.release_later(std::move(object));
  }

  int poll_fd() const override { return paused_ ? -1 : fd_; }
  short poll_events() const override { return POLLIN; }
  void on_ready(short revents) override;

  void pause_accepting();

  EventLoop& loop_;
  int fd_ = -1;
  EventLoop::Id watch_id_ = 0;
  PosixTimer resume_;  // ends a pause in accepting
  bool paused_ = false;
};

}  // namespace platform::posix
