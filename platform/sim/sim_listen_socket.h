#pragma once
// The sim backend's listening socket, its client connections, and the far ends a test plays:
// the clients that connect to it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sockets.h"

namespace platform::sim {

class SimPlatform;
class SimListenSocket;
class ListenerPeer;
class ConnectionPeer;

// The program's side of one accepted connection.
class SimServerConnection : public ServerConnection {
 public:
  explicit SimServerConnection(ConnectionPeer& peer) : peer_(peer) {}
  std::string peer_address() const override;
  PeerOwner peer_owner() const override;
  std::string receive_all() override;
  void send(std::string_view bytes) override;
  std::size_t queued() const override;
  void close() override;
  bool closed() const override;

 private:
  ConnectionPeer& peer_;
};

// One client that connects to a listener, as the test sees it. Its actions are queued like
// those of ClientSocketPeer.
class ConnectionPeer {
 public:
  explicit ConnectionPeer(ListenerPeer& listener, std::string address);

  const std::string& peer_address() const { return address_; }
  // Who the program is told runs this client: the program's own user unless a test says else.
  void set_owner(PeerOwner owner) { owner_ = std::move(owner); }
  // The accept was delivered: the connection counted and on_accept ran.
  bool accepted() const { return accepted_; }
  // The listener was closed (or gone) when the connect arrived, or the client is not on the
  // loopback network.
  bool refused() const { return refused_; }
  // Accepted and not closed from either side.
  bool open() const { return accepted_ && !closed_ && !closed_by_peer_; }
  // Closed by the program: its close(), or dropped by the listener's close or destruction.
  bool closed() const { return closed_; }
  bool closed_by_peer() const { return closed_by_peer_; }
  // Every byte the program sent on this connection, in order.
  const std::string& received() const { return received_; }
  std::string take_received();

  // A client that reads when told to: from now on what the program sends waits in the
  // system's queue (ServerConnection::queued) until read_some() takes it, and once more than
  // kClientSendQueueCap waits the connection ends, as a real backend ends it. By default every
  // byte sent is received at once.
  void read_only_when_told() { reads_when_told_ = true; }
  // The client reads up to `bytes` of what waits; returns how many it read.
  std::size_t read_some(std::size_t bytes);
  std::size_t waiting() const { return waiting_.size(); }

  // Bytes from the client: one client-read event per call.
  void send(std::string_view bytes);
  // The client closes its end: the client-closed event follows. Bytes the program has not
  // taken yet come first: while a read handler of the connection runs, the close waits until
  // receive_all has taken them and then lands at the next message processing, a pumped wait
  // inside that handler included; bytes still untaken when the handler returns get one more
  // client-read event before the close.
  void close();

  // The program's side, as handed to the listener's handlers.
  SimServerConnection& connection() { return connection_; }

 private:
  friend class SimServerConnection;
  friend class SimListenSocket;
  friend class ListenerPeer;

  void deliver_accept();
  void deliver_read(const std::string& bytes);
  void deliver_peer_close();
  // Ends the connection on the program's side; it stops counting.
  void detach_from_listener();
  void run_closed_handler();

  ListenerPeer& listener_;
  std::string address_;
  PeerOwner owner_{PeerOwner::Kind::same_user, "the program's own user"};
  std::uint64_t listener_generation_ = 0;
  bool accepted_ = false;
  bool refused_ = false;
  bool closed_ = false;
  bool closed_by_peer_ = false;
  bool close_queued_ = false;
  std::string inbox_;
  std::string received_;
  int read_depth_ = 0;
  bool held_close_ = false;
  bool reads_when_told_ = false;
  std::string waiting_;
  SimServerConnection connection_;
};

// The far side of one ListenSocket: the test connects clients through it.
class ListenerPeer {
 public:
  bool exists() const { return socket_ != nullptr; }
  bool is_open() const { return open_; }
  int port() const { return port_; }  // the port it listens on (or last listened on)
  int open_count() const { return open_count_; }
  std::size_t connection_count() const { return counted_.size(); }

  // A client connects from `address`: the accept event follows. The handle stays valid for
  // the platform's life. Like the real listeners, this one is bound to 127.0.0.1: a client
  // from outside 127.0.0.0/8 is refused, and no handler runs.
  ConnectionPeer& connect_client(std::string address = "127.0.0.1");
  // Every client that ever tried, in order.
  ConnectionPeer& client(std::size_t index);

 private:
  friend class SimListenSocket;
  friend class ConnectionPeer;
  friend class SimServerConnection;
  friend class SimPlatform;

  // Drops every counted connection without running a handler.
  void drop_all();

  SimPlatform* sim_ = nullptr;
  SimListenSocket* socket_ = nullptr;
  bool open_ = false;
  int port_ = 0;
  int open_count_ = 0;
  std::uint64_t generation_ = 0;  // one per open
  std::vector<std::shared_ptr<ConnectionPeer>> clients_;
  std::vector<ConnectionPeer*> counted_;  // the program's connection list, in accept order
};

class SimListenSocket : public ListenSocket {
 public:
  explicit SimListenSocket(std::shared_ptr<ListenerPeer> peer);
  // Destroying the listener drops its connections and runs no handler.
  ~SimListenSocket() override;

  void set_port(int port) override;
  int port() const override { return port_; }
  // Throws SocketError(10048) when another open sim listener holds the port or the test has
  // marked it taken. Port 0 takes a free port from 49152 up, which port() then gives.
  void open() override;
  void close() override;
  bool is_open() const override { return peer_->open_; }
  int bound_port() const override { return peer_->open_ ? peer_->port_ : 0; }
  std::size_t connection_count() const override { return peer_->counted_.size(); }
  // Throws std::out_of_range for an index past the end.
  ServerConnection& connection(std::size_t index) override;

 private:
  std::shared_ptr<ListenerPeer> peer_;
  int port_ = 0;
};

}  // namespace platform::sim
