#pragma once
// The byte traffic of one connected non-blocking TCP descriptor, shared by the client socket
// and the listener's connections. The bookkeeping is the common one; this adds the descriptor,
// its recv/send calls and what poll() says of it.
#include <cstddef>
#include <cstdint>

#include "platform/posix/traffic_watch.h"
#include "platform/stream_buffer.h"

namespace platform::posix {

class EventLoop;

class Stream final : public StreamBuffer {
 public:
  // With a loop, sends made while its handlers run are held back until it flushes them.
  explicit Stream(EventLoop* loop = nullptr) : loop_(loop) {}
  ~Stream();

  // Takes over a connected descriptor, forgetting everything of the last connection.
  void attach(int fd);
  // Closes the descriptor (after one last try to hand the kernel what is queued). What was
  // received stays until taken or the next attach().
  void close_fd();
  int fd() const { return fd_; }

  // Looks at what poll() said beside plain readiness: a hang-up or error that reading and
  // writing did not show marks the end too, so a dead descriptor is never polled again.
  void check_revents(short revents);
  // One round of what poll() reported: reads (up to about `cap` bytes), flushes, then looks
  // at hang-ups and errors. True when bytes came.
  bool service(short revents, std::size_t cap);
  // Which connection this is to a traffic watch, which is told of every byte moved.
  void name_for_watch(Side side, std::uint64_t id) {
    side_ = side;
    id_ = id;
  }
  // How the connection ended, as a watch is told of it: by the peer, by a failure, else by
  // the program.
  Ending ending() const;

 private:
  long receive_some(char* buffer, std::size_t size, int& error) override;
  long send_some(const char* data, std::size_t size, int& error) override;
  bool has_socket() const override { return fd_ >= 0; }
  bool hold_sends() override;

  EventLoop* loop_;
  int fd_ = -1;
  Side side_ = Side::irc;
  std::uint64_t id_ = 0;
};

// Sets O_NONBLOCK and FD_CLOEXEC; false (errno set) when either fails.
bool make_nonblocking(int fd);
// The pending error of a socket (SO_ERROR), 0 when there is none.
int socket_error(int fd);

}  // namespace platform::posix
