#pragma once
// The IRC side on WinSock: a listener on every local IPv4 address and its accepted
// connections. A connection that closes (by the peer or the program) stops counting at once;
// its object lives on until the outermost handler of ours returns, so a handler's reference
// stays good. What arrived before a peer's close is offered first. Unlike the client socket's
// disconnect, the close does not wait for the whole read handler: once the handler has taken
// every byte, the next message processing delivers it, a pumped wait inside that handler
// included, so that nothing the program writes meanwhile goes to a connection that is gone.
//
// The port is bound exclusively (SO_EXCLUSIVEADDRUSE): with SO_REUSEADDR, Windows would let a
// second program bind the same port and take connections meant for us.
#include <winsock2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sockets.h"
#include "platform/win32/message_window.h"
#include "platform/win32/win32_stream.h"
#include "platform/win32/win32_timer.h"

namespace platform::win32 {

class Win32ListenSocket;

class Win32ServerConnection final : public ServerConnection, private SocketClient, private PendingClient {
 public:
  // Takes over `s`; `watch()` must succeed before the connection is used.
  Win32ServerConnection(Win32ListenSocket& listener, MessageWindow& window, SOCKET s, std::string peer);
  ~Win32ServerConnection() override;

  std::string peer_address() const override { return peer_; }
  std::string receive_all() override;
  void send(std::string_view bytes) override;
  void close() override;
  bool closed() const override { return closed_; }

 private:
  friend class Win32ListenSocket;

  bool watch();
  void on_socket_event(long event, int error) override;
  bool has_pending() const override;
  void run_pending() override { deliver_end(); }

  // The listener closed or went away: the socket goes, no handler runs.
  void drop();
  void deliver_read();
  void deliver_end();
  void finish();
  void release_socket();
  void note();

  Win32ListenSocket* listener_;
  MessageWindow& window_;
  MessageWindow::PendingId pending_id_;
  UINT watch_key_ = 0;
  Stream stream_;
  std::string peer_;
  bool closed_ = false;
  int read_depth_ = 0;
};

class Win32ListenSocket final : public ListenSocket, private SocketClient {
 public:
  explicit Win32ListenSocket(MessageWindow& window);
  // Closes, dropping every connection, without running any handler.
  ~Win32ListenSocket() override;

  void set_port(int port) override;
  int port() const override { return port_; }
  void open() override;
  void close() override;
  bool is_open() const override { return socket_ != INVALID_SOCKET; }

  std::size_t connection_count() const override { return live_.size(); }
  ServerConnection& connection(std::size_t index) override;

  // The port actually bound while open (the system's choice when port() is 0); 0 when closed.
  int bound_port() const override { return bound_port_; }

 private:
  friend class Win32ServerConnection;

  void on_socket_event(long event, int error) override;
  void accept_waiting();
  void connection_closed(Win32ServerConnection& connection);
  void drop_all();
  void pause_accepting();

  MessageWindow& window_;
  int port_ = 0;
  SOCKET socket_ = INVALID_SOCKET;
  int bound_port_ = 0;
  UINT watch_key_ = 0;
  std::uint64_t opened_ = 0;  // counts open() calls that succeeded
  std::vector<std::unique_ptr<Win32ServerConnection>> live_;
  Win32Timer resume_;  // ends a pause in accepting
  bool paused_ = false;
  std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace platform::win32
