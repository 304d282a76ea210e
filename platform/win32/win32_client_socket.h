#pragma once
// The TOC side on WinSock: a non-blocking connect (a host name looked up asynchronously by
// WinSock, a dotted address connected to at once), then reads, queued writes and the end of
// the connection as messages of the platform's window. What each happening leads to is the
// common client socket logic; this is the socket and its window messages.
#include <winsock2.h>

#include <memory>

#include "platform/client_socket_logic.h"
#include "platform/win32/message_window.h"
#include "platform/win32/win32_stream.h"

namespace platform::win32 {

class WinsockPeerLookup;

class Win32ClientSocket final : public ClientSocketLogic,
                                private SocketClient,
                                private LookupClient,
                                private PendingClient {
 public:
  explicit Win32ClientSocket(MessageWindow& window);
  // Closes without running any handler.
  ~Win32ClientSocket() override;

 private:
  // The logic's part.
  void begin_open() override;
  void release_socket() override;
  void abandon_lookup() override;
  void hold_refusal() override { window_.kick(); }
  // Held events are asked for only after a kick.
  void note_progress() override;
  std::shared_ptr<PeerLookup> start_peer_lookup(const std::string& dotted) override;
  void flush_held_sends() override { window_.flush_held(); }

  // The window's part.
  void on_socket_event(long event, int error) override;
  void on_lookup_done(int error, const hostent* host) override;
  bool has_pending() const override { return event_held(); }
  void run_pending() override { deliver_held_event(); }

  void start_connect(const in_addr& address);
  void finish_connect(int error);

  MessageWindow& window_;
  MessageWindow::PendingId pending_id_;
  UINT watch_key_ = 0;
  HANDLE lookup_ = nullptr;
  // This attempt's reverse lookup when WinSock runs it, given up when the socket goes.
  std::shared_ptr<WinsockPeerLookup> peer_name_lookup_;
  Stream stream_{&window_};
};

}  // namespace platform::win32
