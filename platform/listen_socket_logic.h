#pragma once
// The listener's connections and their events, the same on every backend with real sockets. A
// backend supplies how it binds, accepts, reads, writes and learns of readiness, and how it
// keeps a closed connection alive for a while; what follows from each happening is decided
// here once.
//
// A connection that closes (by the peer or the program) stops counting at once; its object
// lives on until the outermost round of messages ends, so a handler's reference stays good.
// What arrived before a peer's close is offered first. Unlike the client socket's disconnect,
// the close does not wait for the whole read handler: once the handler has taken every byte,
// the next round delivers it, a pumped wait inside that handler included, so that nothing the
// program writes meanwhile goes to a connection that is gone.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/sockets.h"
#include "platform/stream_buffer.h"

namespace platform {

class ListenSocketLogic;

class ServerConnectionLogic : public ServerConnection {
 public:
  std::string peer_address() const final { return peer_; }
  PeerOwner peer_owner() const final { return closed_ ? PeerOwner{} : find_peer_owner(); }
  std::string receive_all() final;
  void send(std::string_view bytes) final;
  std::size_t queued() const final { return stream_.queued(); }
  void close() final;
  bool closed() const final { return closed_; }

 protected:
  // `stream` is the backend's, holds the accepted socket, and lives as long as this object.
  ServerConnectionLogic(ListenSocketLogic& listener, Platform& platform, StreamBuffer& stream,
                        std::string peer)
      : listener_(&listener), platform_(platform), stream_(stream), peer_(std::move(peer)) {}

  // --- the backend's part ---
  // PeerOwner of the socket's far end (peer_owner is this, for a connection still open).
  virtual PeerOwner find_peer_owner() const = 0;
  // The socket and its registration go; what is still queued for it is dropped.
  virtual void release_socket() = 0;
  // Bytes were taken or sent, or a read handler returned: a held-back end may be deliverable.
  virtual void note_progress() {}

  // --- what the backend learnt ---
  // The socket's readiness was serviced; true when bytes came.
  void serviced(bool bytes_came);
  // The peer's end, held back for the read handler, may be delivered now.
  bool event_held() const;
  void deliver_held_event() { deliver_end(); }

 private:
  friend class ListenSocketLogic;

  // The listener closed or went away: the socket goes, no handler runs.
  void drop();
  void deliver_read();
  void deliver_end();
  void finish();

  ListenSocketLogic* listener_;
  Platform& platform_;
  StreamBuffer& stream_;
  std::string peer_;
  bool closed_ = false;
  int read_depth_ = 0;
};

class ListenSocketLogic : public ListenSocket {
 public:
  void set_port(int port) final;
  int port() const final { return port_; }
  int bound_port() const final { return bound_port_; }

  std::size_t connection_count() const final { return live_.size(); }
  ServerConnection& connection(std::size_t index) final;

 protected:
  explicit ListenSocketLogic(Platform& platform) : platform_(platform) {}

  // --- the backend's part ---
  // Keeps a closed connection until the outermost round of messages ends.
  virtual void release_later(std::shared_ptr<void> object) = 0;

  // --- what the backend learnt ---
  // The listening socket is bound and listens.
  void listening(int bound_port);
  // The listening socket is closed: every connection goes, without a handler.
  void stopped_listening();
  // A connection was accepted: it counts, and the accept handler runs. False when that handler
  // destroyed the listener or closed it (opened again or not): the accepting stops.
  bool accepted(std::unique_ptr<ServerConnectionLogic> connection);

 private:
  friend class ServerConnectionLogic;

  void connection_closed(ServerConnectionLogic& connection);
  void drop_all();

  Platform& platform_;
  int port_ = 0;
  int bound_port_ = 0;
  std::uint64_t opened_ = 0;  // counts open() calls that succeeded
  std::vector<std::unique_ptr<ServerConnectionLogic>> live_;
  std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace platform
