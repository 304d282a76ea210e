#pragma once
// The sim backend's client socket and the far end that a test plays: the server it connects to.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sockets.h"

namespace platform::sim {

class SimPlatform;
class SimClientSocket;

// The far end of one ClientSocket, as the test sees it. Every action of the far end is queued
// and reaches the program only while it processes messages (SimPlatform::run_pending,
// advance, or the program's own pumped waits). Actions that cannot apply any more when they
// are delivered (the program closed or reopened the socket meanwhile) are dropped.
class ClientSocketPeer {
 public:
  // --- what the program did ---
  bool exists() const { return socket_ != nullptr; }  // false once the socket is destroyed
  bool opened() const { return open_count_ > 0; }
  int open_count() const { return open_count_; }          // open() calls that started a connect
  const std::string& host() const { return open_host_; }  // host and port of the last connect
  int port() const { return open_port_; }
  bool connecting() const { return connecting_; }
  bool active() const { return active_; }
  // The last connection (or attempt) was ended by the program's close().
  bool closed_by_program() const { return closed_by_program_; }
  // Every byte the program sent while connected, in order.
  const std::string& sent() const { return sent_; }
  std::string take_sent();

  // --- what the far end does; each is queued ---
  // Answers the pending connect: the connect event follows. `peer_address` is what the
  // socket's peer_address() gives while connected.
  void accept_connect(std::string peer_address = "127.0.0.1");
  // The connect fails: the error event with `code` follows and the socket is closed again.
  void refuse_connect(int code = wsa::kConnectionRefused);
  // Bytes arrive: they are appended to what receive_all() gives when their read event is
  // delivered, and one read event carries each call's bytes.
  void send(std::string_view bytes);
  // The server closes the connection: the disconnect event follows (after one more read event
  // when bytes are still unread).
  void close_from_peer();
  // The connection is reset: the error event with `code` follows (after one more read event
  // when bytes are still unread) and the connection is dead: nothing more is sent or
  // received, but the socket stays active until the program closes it; no disconnect event
  // comes on its own.
  void reset(int code = wsa::kConnectionReset);
  // An error event with `code` on the live connection; nothing else changes.
  void error(int code);

 private:
  friend class SimClientSocket;
  friend class SimPlatform;

  bool can_answer_connect() const { return connecting_ && !connect_answered_; }
  bool connected_or_answered() const;
  void queue(std::function<void()> action);
  // The deliveries, each checking that it still applies to connection `gen`.
  void deliver_connect(std::uint64_t gen, const std::string& peer_address);
  void deliver_refuse(std::uint64_t gen, int code);
  void deliver_read(std::uint64_t gen, const std::string& bytes);
  void deliver_peer_close(std::uint64_t gen);
  void deliver_reset(std::uint64_t gen, int code);
  void deliver_error(std::uint64_t gen, int code);
  // Runs a disconnect caused by the peer now, or after the read handler when one is running.
  void end_by_peer(std::function<void()> ending);
  // Before a peer-caused end: bytes still unread get one more read event. False when the
  // connection `gen` is over meanwhile.
  bool offer_unread(std::uint64_t gen);
  void run_error_handler(int code);
  void run_disconnect_handler();

  SimPlatform* sim_ = nullptr;
  SimClientSocket* socket_ = nullptr;
  std::uint64_t generation_ = 0;  // one per connect attempt and per close
  int open_count_ = 0;
  std::string open_host_;
  int open_port_ = 0;
  bool connecting_ = false;
  bool connect_answered_ = false;
  bool accept_queued_ = false;
  bool active_ = false;
  bool dead_ = false;
  bool closed_by_program_ = false;
  std::string peer_address_;
  std::uint64_t lookup_started_ = 0;  // virtual ms: the reverse lookup of peer_address_ began
  std::string inbox_;                 // delivered, not yet read by receive_all()
  std::string sent_;
  int read_depth_ = 0;
  std::function<void()> held_ending_;
};

// The program's side.
class SimClientSocket : public ClientSocket {
 public:
  explicit SimClientSocket(std::shared_ptr<ClientSocketPeer> peer);
  // Destroying the socket runs no handler.
  ~SimClientSocket() override;

  void set_host(const std::string& host) override;
  std::string host() const override { return host_; }
  void set_port(int port) override;
  int port() const override { return port_; }
  void open() override;
  void close() override;
  bool active() const override { return peer_->active_; }
  bool connecting() const override { return peer_->connecting_; }
  std::string receive_all() override;
  void send(std::string_view bytes) override;
  // Stays readable while the disconnect handler runs, so that it can name the peer it lost.
  std::string peer_address() const override { return peer_->peer_address_; }
  // As SimPlatform::set_reverse_lookup() says, counted from accept_connect(): a wait for an
  // answer still to come moves the virtual clock without delivering anything, as a blocked
  // thread would.
  std::string peer_name(std::uint32_t wait_ms) override;

 private:
  std::shared_ptr<ClientSocketPeer> peer_;
  std::string host_;
  int port_ = 0;
};

}  // namespace platform::sim
