#pragma once
// The byte traffic of one connected WinSock socket, shared by the client socket and the
// listener's connections. The bookkeeping is the common one; this adds the socket, its recv
// and send calls and what its WSAAsyncSelect events say. What send() cannot take now
// (WSAEWOULDBLOCK) waits for the next FD_WRITE.
#include <winsock2.h>

#include <cstddef>
#include <string>

#include "platform/stream_buffer.h"

namespace platform::win32 {

class MessageWindow;

class Stream final : public StreamBuffer {
 public:
  // With a window, sends made while its handlers run are held back until it flushes them.
  explicit Stream(MessageWindow* window = nullptr) : window_(window) {}
  ~Stream() { close_socket(); }

  // Takes over a connected socket, forgetting everything of the last connection.
  void attach(SOCKET s);
  // Closes the socket (after one last try to hand WinSock what is queued). What was received
  // stays until taken or the next attach().
  void close_socket();
  SOCKET socket() const { return socket_; }

  // One WSAAsyncSelect event: FD_READ reads (up to about `cap` bytes), FD_WRITE flushes,
  // FD_CLOSE takes what is left and marks the end. True when bytes came. Stopping a read at
  // the cap loses nothing: WinSock posts FD_READ again while data remains.
  bool service(long event, int error, std::size_t cap);

 private:
  long receive_some(char* buffer, std::size_t size, int& error) override;
  long send_some(const char* data, std::size_t size, int& error) override;
  bool has_socket() const override { return socket_ != INVALID_SOCKET; }
  bool hold_sends() override;

  MessageWindow* window_;
  SOCKET socket_ = INVALID_SOCKET;
};

// "Windows socket error: <the system's text> (<code>), on API '<api>'", as SocketError.
[[noreturn]] void throw_socket_error(int code, const char* api);
// The system's text for an error code, without its line end and final full stop.
std::string system_message(int code);

}  // namespace platform::win32
