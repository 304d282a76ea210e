#pragma once
// The IRC side on WinSock: a listener on every local IPv4 address and its accepted
// connections. What each happening leads to is the common listener logic; this is the sockets
// and their window messages. A closed connection is kept until the outermost handler of ours
// returns.
//
// The port is bound exclusively (SO_EXCLUSIVEADDRUSE): with SO_REUSEADDR, Windows would let a
// second program bind the same port and take connections meant for us.
#include <winsock2.h>

#include <memory>
#include <string>

#include "platform/listen_socket_logic.h"
#include "platform/win32/message_window.h"
#include "platform/win32/win32_stream.h"
#include "platform/win32/win32_timer.h"

namespace platform::win32 {

class Win32ListenSocket;

class Win32ServerConnection final : public ServerConnectionLogic,
                                    private SocketClient,
                                    private PendingClient {
 public:
  // Takes over `s`; `watch()` must succeed before the connection is used.
  Win32ServerConnection(Win32ListenSocket& listener, MessageWindow& window, SOCKET s,
                        std::string peer);
  ~Win32ServerConnection() override;

 private:
  friend class Win32ListenSocket;

  // The logic's part.
  PeerOwner find_peer_owner() const override;
  void release_socket() override;
  // Held events are asked for only after a kick.
  void note_progress() override;

  // The window's part.
  bool watch();
  void on_socket_event(long event, int error) override;
  bool has_pending() const override { return event_held(); }
  void run_pending() override { deliver_held_event(); }

  MessageWindow& window_;
  MessageWindow::PendingId pending_id_;
  UINT watch_key_ = 0;
  Stream stream_{&window_};
};

class Win32ListenSocket final : public ListenSocketLogic, private SocketClient {
 public:
  explicit Win32ListenSocket(MessageWindow& window);
  // Closes, dropping every connection, without running any handler.
  ~Win32ListenSocket() override;

  void open() override;
  void close() override;
  bool is_open() const override { return socket_ != INVALID_SOCKET; }

 private:
  void release_later(std::shared_ptr<void> object) override {
    window_.release_later(std::move(object));
  }

  void on_socket_event(long event, int error) override;
  void accept_waiting();
  void pause_accepting();

  MessageWindow& window_;
  SOCKET socket_ = INVALID_SOCKET;
  UINT watch_key_ = 0;
  Win32Timer resume_;  // ends a pause in accepting
  bool paused_ = false;
};

}  // namespace platform::win32
