#pragma once
// The byte traffic of one connected non-blocking TCP descriptor, shared by the client socket
// and the listener's connections: what arrived and was not taken yet, and what was sent and
// the kernel has not taken yet. Nothing sent is dropped while the connection lives.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::posix {

class Stream {
 public:
  enum class End { none, peer_closed, failed };

  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() { close_fd(); }

  // Takes over a connected descriptor, forgetting everything of the last connection.
  void attach(int fd);
  // Closes the descriptor (after one last try to hand the kernel what is queued). What was
  // received stays until taken or the next attach().
  void close_fd();
  int fd() const { return fd_; }

  // Reads what waits, up to about `cap` bytes; true when bytes came. Finding the peer's close
  // or a failure marks the end, after which nothing is polled or read any more.
  bool pull(std::size_t cap);
  // The bytes still in the kernel once the end is known, so that they can be offered first.
  void drain();
  // Looks at what poll() said beside plain readiness: a hang-up or error that reading and
  // writing did not show marks the end too, so a dead descriptor is never polled again.
  void check_revents(short revents);
  // One round of what poll() reported: reads (up to about `cap` bytes), flushes, then looks
  // at hang-ups and errors. True when bytes came.
  bool service(short revents, std::size_t cap);

  void send(std::string_view bytes);
  // Hands the kernel what it takes now; the rest waits for the next POLLOUT.
  void flush();
  bool wants_write() const { return out_pos_ < out_.size(); }

  std::string take_received();
  // Everything received so far has been taken by take_received().
  bool all_taken() const { return in_.empty(); }
  bool unoffered() const { return unoffered_; }
  void mark_offered() { unoffered_ = false; }

  End end() const { return end_; }
  int end_code() const { return end_code_; }  // the WinSock code of a failure

 private:
  void fail(int err);

  int fd_ = -1;
  std::string in_;
  bool unoffered_ = false;  // part of in_ has not been announced by a read event yet
  std::string out_;
  std::size_t out_pos_ = 0;
  End end_ = End::none;
  int end_code_ = 0;
};

// Sets O_NONBLOCK and FD_CLOEXEC; false (errno set) when either fails.
bool make_nonblocking(int fd);
// The pending error of a socket (SO_ERROR), 0 when there is none.
int socket_error(int fd);

}  // namespace platform::posix
