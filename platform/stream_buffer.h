#pragma once
// The byte traffic of one connected non-blocking TCP socket, the same on every backend: what
// arrived and was not taken yet, whether part of it still waits for its read event, what was
// sent and the system has not taken yet, and how the connection ended. Nothing sent is dropped
// while the connection lives. A backend supplies the socket itself: its receive and send calls,
// and what it learns of readiness.
//
// A connection may carry a secret (a password on its way to the server, or typed by the client),
// so no copy of its bytes is left in memory given back: a block outgrown, a queue cleared, the
// receive call's own buffer, the object itself.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class StreamBuffer {
 public:
  enum class End { none, peer_closed, failed };

  StreamBuffer(const StreamBuffer&) = delete;
  StreamBuffer& operator=(const StreamBuffer&) = delete;

  // Reads what waits, up to about `cap` bytes; true when bytes came. Finding the peer's close
  // or a failure marks the end, after which nothing is read any more.
  bool pull(std::size_t cap);
  // The bytes still in the system once the end is known, so that they can be offered first.
  void drain();

  // Queues the bytes; the system gets them at once, unless the backend holds sends back for a
  // moment (see hold_sends()).
  void send(std::string_view bytes);
  // Hands the system what it takes now; the rest waits until the socket is writable again.
  void flush();
  // What a backend's held-back sends are waiting for: the point where it flushes them.
  void flush_held() {
    if (held_) flush();
  }
  bool wants_write() const { return out_pos_ < out_.size(); }
  // The bytes sent that the system has not taken yet.
  std::size_t queued() const { return out_.size() - out_pos_; }

  // The caller owns what it takes, and its wiping with it.
  std::string take_received();
  // Everything received so far has been taken by take_received().
  bool all_taken() const { return in_.empty(); }
  bool unoffered() const { return unoffered_; }
  void mark_offered() { unoffered_ = false; }

  End end() const { return end_; }
  int end_code() const { return end_code_; }  // the backend's code of a failure

  // A new connection: everything of the last one is forgotten.
  void start_over();

 protected:
  StreamBuffer() = default;
  ~StreamBuffer();

  // One call of the system's receive or send, an interrupted call already retried: the number
  // of bytes moved (0 on receive: the peer closed in order), or -1 with `error` set to the
  // backend's code of the failure, 0 when the call would have to wait.
  virtual long receive_some(char* buffer, std::size_t size, int& error) = 0;
  virtual long send_some(const char* data, std::size_t size, int& error) = 0;
  virtual bool has_socket() const = 0;
  // Called when a send finds nothing queued before it: true when the backend will flush this
  // buffer itself a little later (before the thread polls, waits or goes back to the system),
  // so that the replies to many lines of one read leave in few system calls. The default
  // hands every send to the system at once.
  virtual bool hold_sends() { return false; }

  // The socket is closing: what it has not taken goes with it. What was received stays.
  void drop_queued();
  void fail(int code);
  void mark_peer_closed() { end_ = End::peer_closed; }

 private:
  std::string in_;
  bool unoffered_ = false;  // part of in_ has not been announced by a read event yet
  std::string out_;
  std::size_t out_pos_ = 0;
  bool held_ = false;  // out_ waits for the backend's flush, not for the socket to be writable
  End end_ = End::none;
  int end_code_ = 0;
};

}  // namespace platform
