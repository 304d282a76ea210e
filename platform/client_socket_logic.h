#pragma once
// The client socket's events, the same on every backend with real sockets. A backend supplies
// how it connects, resolves, reads, writes and learns of readiness, and how it holds an event
// back for a later round; what follows from each happening is decided here once.
//
// The end of a connection caused by the peer (its close, a reset) is held back while the read
// handler runs, even across a pumped wait inside it, and delivered right after it returns;
// bytes that arrived before the end are always offered to the read handler first. A close by
// the program runs the disconnect handler at once, nested inside close(). Every handler may
// destroy the socket, close it or open it again: after each one, only what still belongs to
// the same object and the same attempt goes on.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/peer_lookup.h"
#include "platform/platform.h"
#include "platform/sockets.h"
#include "platform/stream_buffer.h"

namespace platform {

class ClientSocketLogic : public ClientSocket {
 public:
  void set_host(const std::string& host) final;
  std::string host() const final { return host_; }
  void set_port(int port) final;
  int port() const final { return port_; }

  void open() final;
  void close() final;
  bool active() const final { return state_ == State::active || state_ == State::broken; }
  bool connecting() const final {
    return state_ == State::resolving || state_ == State::connecting || state_ == State::refused;
  }

  std::string receive_all() final;
  void send(std::string_view bytes) final;
  // Still given while the disconnect handler runs, so that it can name the peer.
  std::string peer_address() const final { return peer_; }
  std::string peer_name(std::uint32_t wait_ms) final;

 protected:
  enum class State {
    closed,
    resolving,   // the name lookup runs
    connecting,  // connect() in progress
    refused,     // the open failed at once; its error event waits for a later round
    active,
    broken,  // a failure on the connection was reported and handled: no more traffic,
             // but active until the program closes it
  };

  // `stream` is the backend's, and lives as long as this object.
  ClientSocketLogic(Platform& platform, StreamBuffer& stream)
      : platform_(platform), stream_(stream) {}

  State state() const { return state_; }

  // --- the backend's part ---
  // After open()'s own checks (closed, a port in range): connects to a dotted address or starts
  // the name lookup, and says which through start_connecting(), start_resolving() or refuse().
  // Whatever becomes of the attempt is told by an event of a later round, never inside open().
  virtual void begin_open() = 0;
  // The socket and its registration go; what is still queued for it is dropped.
  virtual void release_socket() = 0;
  virtual void abandon_lookup() = 0;
  // An open was refused at once: the next round must ask for the held event.
  virtual void hold_refusal() = 0;
  // The program took bytes or sent some: a held-back end may be deliverable now.
  virtual void note_progress() {}
  // The connect succeeded; readiness is wanted from now on for traffic.
  virtual void on_active() {}
  // Starts the reverse lookup of the peer's address off the thread; nullptr when it cannot.
  virtual std::shared_ptr<PeerLookup> start_peer_lookup(const std::string& dotted) = 0;
  // Sends held back for one write leave now: the thread is about to block.
  virtual void flush_held_sends() {}

  // --- what the backend learnt ---
  void refuse(int code);
  void start_resolving() { state_ = State::resolving; }
  // The connect to `dotted` is under way; the lookup of its name starts with it.
  void start_connecting(const std::string& dotted);
  void lookup_failed(int code);
  void connect_failed(int code);
  void connected(std::string peer);
  // The socket's readiness was serviced (the stream read, wrote, or found the end); true when
  // bytes came.
  void serviced(bool bytes_came);

  // An event held back earlier (the refusal, the peer's end after the read handler) that may
  // be delivered now.
  bool event_held() const;
  void deliver_held_event();

 private:
  void deliver_read();
  void deliver_end();
  void raise_error(int code);
  void fire_disconnect();

  Platform& platform_;
  StreamBuffer& stream_;
  std::string host_;
  int port_ = 0;
  State state_ = State::closed;
  int open_error_ = 0;
  int read_depth_ = 0;         // read handlers of this socket on the stack
  std::uint64_t attempt_ = 0;  // counts open() calls; a handler's changes are seen by it
  std::string peer_;
  std::shared_ptr<PeerLookup> peer_lookup_;  // this attempt's, kept until the next open()
  std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace platform
