#include "platform/win32/win32_stream.h"

#include <windows.h>

#include "platform/sockets.h"

namespace platform::win32 {

void Stream::attach(SOCKET s) {
  close_socket();
  socket_ = s;
  in_.clear();
  unoffered_ = false;
  out_.clear();
  out_pos_ = 0;
  end_ = End::none;
  end_code_ = 0;
}

void Stream::close_socket() {
  if (socket_ == INVALID_SOCKET) return;
  flush();
  // The default linger: closesocket() returns at once and WinSock still delivers what it took.
  ::closesocket(socket_);
  socket_ = INVALID_SOCKET;
  out_.clear();
  out_pos_ = 0;
}

void Stream::fail(int code) {
  end_ = End::failed;
  end_code_ = code;
  out_.clear();
  out_pos_ = 0;
}

bool Stream::pull(std::size_t cap) {
  if (socket_ == INVALID_SOCKET || end_ != End::none) return false;
  bool got = false;
  std::size_t taken = 0;
  char buf[64 * 1024];
  while (taken < cap) {
    const int n = ::recv(socket_, buf, sizeof buf, 0);
    if (n > 0) {
      in_.append(buf, static_cast<std::size_t>(n));
      taken += static_cast<std::size_t>(n);
      got = true;
    } else if (n == 0) {
      end_ = End::peer_closed;
      break;
    } else {
      const int err = ::WSAGetLastError();
      if (err == WSAEINTR) continue;
      if (err != WSAEWOULDBLOCK) fail(err);
      break;
    }
  }
  if (got) unoffered_ = true;
  return got;
}

void Stream::drain() {
  if (socket_ == INVALID_SOCKET) return;
  char buf[64 * 1024];
  for (;;) {
    const int n = ::recv(socket_, buf, sizeof buf, 0);
    if (n > 0) {
      in_.append(buf, static_cast<std::size_t>(n));
      unoffered_ = true;
    } else if (n < 0 && ::WSAGetLastError() == WSAEINTR) {
      continue;
    } else {
      break;
    }
  }
}

bool Stream::service(long event, int error, std::size_t cap) {
  if (socket_ == INVALID_SOCKET || end_ != End::none) return false;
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
        while (end_ == End::none && pull(cap)) got = true;
      else
        drain();
      got = got || unoffered_;
      if (end_ == End::none) {
        if (error != 0)
          fail(error);
        else
          end_ = End::peer_closed;
      }
      return got;
    }
    default:
      return false;
  }
}

void Stream::send(std::string_view bytes) {
  if (socket_ == INVALID_SOCKET || end_ != End::none || bytes.empty()) return;
  const bool idle = !wants_write();
  out_.append(bytes);
  if (idle) flush();
}

void Stream::flush() {
  while (socket_ != INVALID_SOCKET && end_ == End::none && out_pos_ < out_.size()) {
    const std::size_t left = out_.size() - out_pos_;
    const int chunk = left > 1024 * 1024 ? 1024 * 1024 : static_cast<int>(left);
    const int n = ::send(socket_, out_.data() + out_pos_, chunk, 0);
    if (n > 0) {
      out_pos_ += static_cast<std::size_t>(n);
    } else {
      const int err = n == 0 ? WSAECONNRESET : ::WSAGetLastError();
      if (err == WSAEINTR) continue;
      if (err == WSAEWOULDBLOCK) break;  // FD_WRITE follows once WinSock takes more
      fail(err);
    }
  }
  if (out_pos_ == out_.size()) {
    out_.clear();
    out_pos_ = 0;
  } else if (out_pos_ >= 64 * 1024 && out_pos_ * 2 >= out_.size()) {
    out_.erase(0, out_pos_);
    out_pos_ = 0;
  }
}

std::string Stream::take_received() {
  unoffered_ = false;
  std::string out;
  out.swap(in_);
  return out;
}

std::string system_message(int code) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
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
  throw SocketError("Windows socket error: " + system_message(code) + " (" + std::to_string(code) + "), on API '" +
                        api + "'",
                    code);
}

}  // namespace platform::win32
