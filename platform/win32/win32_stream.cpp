#include "platform/win32/win32_stream.h"

#include <windows.h>

#include "platform/sockets.h"
#include "platform/win32/message_window.h"

namespace platform::win32 {

void Stream::attach(SOCKET s) {
  close_socket();
  socket_ = s;
  // What is sent goes out in few writes already (sends are held for one write per round), so
  // the system need not hold a short tail back for the peer's delayed acknowledgement.
  const BOOL on = TRUE;
  (void)::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                     sizeof on);
  start_over();
}

bool Stream::hold_sends() { return window_ && window_->hold_flush(*this); }

void Stream::close_socket() {
  if (window_) window_->forget_flush(*this);
  if (socket_ == INVALID_SOCKET) return;
  flush();
  // The default linger: closesocket() returns at once and WinSock still delivers what it took.
  ::closesocket(socket_);
  socket_ = INVALID_SOCKET;
  drop_queued();
}

long Stream::receive_some(char* buffer, std::size_t size, int& error) {
  const int ask = size > 1024 * 1024 ? 1024 * 1024 : static_cast<int>(size);
  for (;;) {
    const int n = ::recv(socket_, buffer, ask, 0);
    if (n >= 0) return n;
    error = ::WSAGetLastError();
    if (error == WSAEWOULDBLOCK) error = 0;
    if (error != WSAEINTR) return -1;
  }
}

long Stream::send_some(const char* data, std::size_t size, int& error) {
  // send() counts in int: a larger queue goes in pieces.
  const int chunk = size > 1024 * 1024 ? 1024 * 1024 : static_cast<int>(size);
  for (;;) {
    const int n = ::send(socket_, data, chunk, 0);
    if (n > 0) return n;
    error = n == 0 ? WSAECONNRESET : ::WSAGetLastError();
    if (error == WSAEWOULDBLOCK) error = 0;
    if (error != WSAEINTR) return -1;
  }
}

bool Stream::service(long event, int error, std::size_t cap) {
  if (socket_ == INVALID_SOCKET || end() != End::none) return false;
  switch (event) {
    case FD_READ:
      if (error != 0) {
        fail(error);
        return false;
      }
      return pull(cap);
    case FD_WRITE:
      if (error != 0)
        fail(error);
      else
        flush();
      return false;
    case FD_CLOSE: {
      // FD_CLOSE may come while bytes still wait: everything the peer sent is read first.
      bool got = false;
      if (error == 0)
        while (end() == End::none && pull(cap)) got = true;
      else
        drain();
      got = got || unoffered();
      if (end() == End::none) {
        if (error != 0)
          fail(error);
        else
          mark_peer_closed();
      }
      return got;
    }
    default:
      return false;
  }
}

std::string system_message(int code) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message;
  if (n != 0 && text) message.assign(text, n);
  if (text) ::LocalFree(text);
  while (!message.empty() &&
         (static_cast<unsigned char>(message.back()) <= ' ' || message.back() == '.'))
    message.pop_back();
  if (message.empty()) message = "error " + std::to_string(code);
  return message;
}

void throw_socket_error(int code, const char* api) {
  throw SocketError("Windows socket error: " + system_message(code) + " (" + std::to_string(code) +
                        "), on API '" + api + "'",
                    code);
}

}  // namespace platform::win32
