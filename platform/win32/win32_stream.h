#pragma once
// The byte traffic of one connected WinSock socket, shared by the client socket and the
// listener's connections: what arrived and was not taken yet, and what was sent and WinSock has
// not taken yet. Nothing sent is dropped while the connection lives: what send() cannot take
// now (WSAEWOULDBLOCK) waits for the next FD_WRITE.
#include <winsock2.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::win32 {

class Stream {
 public:
  enum class End { none, peer_closed, failed };

  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() { close_socket(); }

  // Takes over a connected socket, forgetting everything of the last connection.
  void attach(SOCKET s);
  // Closes the socket (after one last try to hand WinSock what is queued). What was received
  // stays until taken or the next attach().
  void close_socket();
  SOCKET socket() const { return socket_; }

  // Reads what waits, up to about `cap` bytes; true when bytes came. Finding the peer's close
  // or a failure marks the end, after which nothing is read any more. Stopping at the cap
  // loses nothing: WinSock posts FD_READ again while data remains.
  bool pull(std::size_t cap);
  // The bytes still in WinSock once the end is known, so that they can be offered first.
  void drain();
  // One WSAAsyncSelect event: FD_READ reads (up to about `cap` bytes), FD_WRITE flushes,
  // FD_CLOSE takes what is left and marks the end. True when bytes came.
  bool service(long event, int error, std::size_t cap);

  void send(std::string_view bytes);
  // Hands WinSock what it takes now.
  void flush();
  bool wants_write() const { return out_pos_ < out_.size(); }

  std::string take_received();
  bool all_taken() const { return in_.empty(); }
  bool unoffered() const { return unoffered_; }
  void mark_offered() { unoffered_ = false; }

  End end() const { return end_; }
  int end_code() const { return end_code_; }  // WinSock's code of a failure

 private:
  void fail(int code);

  SOCKET socket_ = INVALID_SOCKET;
  std::string in_;
  bool unoffered_ = false;  // part of in_ has not been announced by a read event yet
  std::string out_;
  std::size_t out_pos_ = 0;
  End end_ = End::none;
  int end_code_ = 0;
};

// "Windows socket error: <the system's text> (<code>), on API '<api>'", as SocketError.
[[noreturn]] void throw_socket_error(int code, const char* api);
// The system's text for an error code, without its line end and final full stop.
std::string system_message(int code);

}  // namespace platform::win32
