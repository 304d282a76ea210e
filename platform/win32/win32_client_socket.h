#pragma once
// The TOC side on WinSock: a non-blocking connect (a host name looked up asynchronously by
// WinSock, a dotted address connected to at once), then reads, queued writes and the end of
// the connection as messages of the platform's window.
//
// The end of a connection caused by the peer (its close, a reset) is held back while the read
// handler runs, even across a pumped wait inside it, and delivered right after it returns;
// bytes that arrived before the end are always offered to the read handler first. A close by
// the program runs the disconnect handler at once, nested inside close().
#include <winsock2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sockets.h"
#include "platform/win32/message_window.h"
#include "platform/win32/win32_stream.h"

namespace platform::win32 {

class Win32ClientSocket final : public ClientSocket,
                                private SocketClient,
                                private LookupClient,
                                private PendingClient {
 public:
  explicit Win32ClientSocket(MessageWindow& window);
  // Closes without running any handler.
  ~Win32ClientSocket() override;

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
    resolving,   // WinSock looks the name up
    connecting,  // connect() in progress
    refused,     // the open failed at once; its error event waits for the next message
    active,
    broken,      // a failure on the connection was reported and handled: no more traffic,
                 // but active until the program closes it
  };

  void on_socket_event(long event, int error) override;
  void on_lookup_done(int error, const hostent* host) override;
  bool has_pending() const override;
  void run_pending() override;

  void start_connect(const in_addr& address);
  void refuse(int code);
  void drop_socket();
  void abandon_lookup();
  void finish_connect(int error);
  void deliver_read();
  void deliver_end();
  void raise_error(int code);
  void fire_disconnect();
  void note();

  MessageWindow& window_;
  MessageWindow::PendingId pending_id_;
  std::string host_;
  int port_ = 0;
  State state_ = State::closed;
  UINT watch_key_ = 0;
  HANDLE lookup_ = nullptr;
  Stream stream_;
  int open_error_ = 0;
  int read_depth_ = 0;         // read handlers of this socket on the stack
  std::uint64_t attempt_ = 0;  // counts open() calls; a handler's changes are seen by it
  std::string peer_;
  std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace platform::win32
