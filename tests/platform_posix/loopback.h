#pragma once
// What the posix tests share: a fresh platform whose error reports are kept, a bounded pump,
// and plain blocking sockets that play the far end where a test needs to do what the
// platform's own sockets never do (refuse, reset).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/posix_platform.h"

namespace posix_test {

class PlatformFixture {
 public:
  PlatformFixture();
  platform::posix::PosixPlatform platform;
  std::vector<std::string> reports;

  // Processes messages, sleeping between rounds, until `done` holds or `limit_ms` has passed
  // (a guard against a hanging test, not a measurement). Returns `done()`.
  template <class Pred>
  bool pump_until(Pred done, int limit_ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= until) return done();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
      platform.wait_for_message(static_cast<std::uint32_t>(left));
      platform.process_messages();
    }
    return true;
  }
  // Processes messages for about `ms` milliseconds.
  void pump_for(int ms);
};

// A loopback port on which nothing listens: bound, never listening, held while it lives, so a
// connect to it is refused and no other test can take it meanwhile.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A blocking listener on 127.0.0.1 with a system-chosen port.
class RawListener {
 public:
  RawListener();
  ~RawListener();
  int port() const { return port_; }
  // A connection that is already waiting (the caller has pumped the connect), or -1.
  int accept_now();

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A blocking connect to 127.0.0.1:port; -1 on failure.
int raw_connect(int port);
// Ends a connection with a reset instead of an orderly close.
void raw_reset(int fd);
// Reads whatever a blocking descriptor gets within `ms`, until the peer closes; "" on close.
std::string raw_read(int fd, int ms, bool* peer_closed = nullptr);
void raw_write(int fd, const std::string& bytes);

// A payload whose every byte depends on its position, to catch lost, doubled or reordered
// chunks.
std::string pattern(std::size_t size);

}  // namespace posix_test
