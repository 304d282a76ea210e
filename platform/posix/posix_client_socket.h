#pragma once
// The TOC side on real sockets: a non-blocking connect (the name looked up off the thread),
// then reads, queued writes and the end of the connection as messages of the loop. What each
// happening leads to is the common client socket logic; this is the descriptor and the poll
// loop's view of it.
#include <memory>

#include "platform/client_socket_logic.h"
#include "platform/posix/event_loop.h"
#include "platform/posix/name_lookup.h"
#include "platform/posix/stream.h"

namespace platform::posix {

class PosixClientSocket final : public ClientSocketLogic, private Watcher {
 public:
  explicit PosixClientSocket(EventLoop& loop);
  // Closes without running any handler.
  ~PosixClientSocket() override;

 private:
  // The logic's part.
  void begin_open() override;
  void release_socket() override;
  void abandon_lookup() override { lookup_.reset(); }
  // The loop asks every watcher for held events, so being watched is enough.
  void hold_refusal() override { watch(); }
  // A new registration: readiness polled for the connect is not taken for traffic.
  void on_active() override { watch(); }
  std::shared_ptr<PeerLookup> start_peer_lookup(const std::string& dotted) override;
  void flush_held_sends() override { loop_.flush_held(); }

  // The loop's part.
  int poll_fd() const override;
  short poll_events() const override;
  void on_ready(short revents) override;
  bool has_pending() const override { return event_held(); }
  void run_pending() override { deliver_held_event(); }

  void watch();
  void unwatch();
  void start_connect(const in_addr& address);
  void finish_lookup();
  void finish_connect(short revents);
  // The attempt failed: a watch is told, then the common logic.
  void refuse_open(int code);

  bool was_connected_ = false;  // a watch was told of the connect and not yet of the end

  EventLoop& loop_;
  EventLoop::Id watch_id_ = 0;
  std::shared_ptr<PendingLookup> lookup_;
  Stream stream_{&loop_};
};

}  // namespace platform::posix
