// The posix backend when the system's socket calls fail or do less than asked: sends that
// would block or move a few bytes at every call, receives that do the same, a connection reset
// in the middle of the send queue, and an accept that runs out of descriptors. The far end is
// a plain blocking socket that uses read() and write(), which no rule touches.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interpose.h"
#include "platform/posix/posix_platform.h"

namespace {

using faults::Call;
using faults::Outcome;
using faults::Rule;

// A payload whose every byte depends on its position: a lost, doubled or reordered piece
// shows.
std::string pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return s;
}

int raw_listener(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sin;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(sin.sin_port);
  return fd;
}

int raw_connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sin.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What the far end has been sent, without waiting.
std::string raw_take(int fd) {
  std::string got;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

void raw_write(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0);
    done += static_cast<std::size_t>(n);
  }
}

// Which of the backend's two kinds of connection a case runs on.
enum class Side { toc_client, irc_connection };
const char* side_name(Side side) {
  return side == Side::toc_client ? "TocClient" : "IrcConnection";
}

// One connection of the backend with a raw far end, its events logged in order.
class Connection {
 public:
  Connection(platform::posix::PosixPlatform& platform, Side side)
      : platform_(platform), side_(side) {
    if (side == Side::toc_client) {
      int port = 0;
      listen_fd_ = raw_listener(port);
      client_ = platform.create_client_socket();
      client_->on_read = [this] { got += client_->receive_all(); };
      client_->on_disconnect = [this] { log.push_back("disconnect"); };
      // As the number a notice shows: errno read through the backend's terms.
      client_->on_error = [this](int& code) {
        log.push_back("error " + std::to_string(platform_.error_terms().winsock_number(code)));
      };
      client_->set_host("127.0.0.1");
      client_->set_port(port);
      client_->open();
      pump_until([&] {
        if (far_ < 0) far_ = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        return client_->active() && far_ >= 0;
      });
    } else {
      listener_ = platform.create_listen_socket();
      listener_->set_port(0);
      listener_->on_accept = [this](platform::ServerConnection& c) { server_ = &c; };
      listener_->on_client_read = [this](platform::ServerConnection& c) { got += c.receive_all(); };
      listener_->on_client_closed = [this](platform::ServerConnection&) {
        log.push_back("closed");
        server_ = nullptr;
      };
      listener_->open();
      far_ = raw_connect(listener_->bound_port());
      pump_until([&] { return server_ != nullptr; });
    }
  }
  ~Connection() {
    faults::clear_rules();
    client_.reset();
    listener_.reset();
    if (far_ >= 0) ::close(far_);
    if (listen_fd_ >= 0) ::close(listen_fd_);
  }

  bool ready() const { return far_ >= 0 && (client_ ? client_->active() : server_ != nullptr); }
  void send(const std::string& bytes) {
    if (client_)
      client_->send(bytes);
    else if (server_)
      server_->send(bytes);
  }
  int far() const { return far_; }

  template <class Pred>
  bool pump_until(Pred done, int limit_ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return done();
      platform_.wait_for_message(10);
      platform_.process_messages();
    }
    return true;
  }
  // Pumps until the far end has `size` bytes (or the time is up); returns what it has.
  std::string far_receives(std::size_t size, int limit_ms = 5000) {
    std::string at_far;
    pump_until(
        [&] {
          at_far += raw_take(far_);
          return at_far.size() >= size;
        },
        limit_ms);
    return at_far;
  }

  std::string got;
  std::vector<std::string> log;

 private:
  platform::posix::PosixPlatform& platform_;
  Side side_;
  int listen_fd_ = -1;
  int far_ = -1;
  std::unique_ptr<platform::ClientSocket> client_;
  std::unique_ptr<platform::ListenSocket> listener_;
  platform::ServerConnection* server_ = nullptr;
};

class SocketFaults : public ::testing::TestWithParam<Side> {
 protected:
  SocketFaults() {
    platform.set_error_sink([this](std::string_view m) { reports.emplace_back(m); });
  }
  ~SocketFaults() override { faults::clear_rules(); }
  platform::posix::PosixPlatform platform;
  std::vector<std::string> reports;
};

struct Case {
  const char* name;
  Rule rule;
};

// Calls that would block, are interrupted or move only a few bytes, at every call or in a
// pattern that touches every position of the queue.
std::vector<Case> slow_calls() {
  return {
      {"one byte at every call",
       [](int) {
         return Outcome{0, 1};
       }},
      {"would block at every other call",
       [](int n) {
         return n % 2 ? Outcome{EAGAIN, 0} : Outcome{};
       }},
      {"would block for the first 40 calls",
       [](int n) {
         return n <= 40 ? Outcome{EAGAIN, 0} : Outcome{};
       }},
      {"interrupted at every other call",
       [](int n) {
         return n % 2 ? Outcome{EINTR, 0} : Outcome{};
       }},
      {"short writes of every size up to 4 KB, blocking at every third",
       [](int n) {
         return n % 3 == 0 ? Outcome{EAGAIN, 0}
                           : Outcome{0, static_cast<std::size_t>(n * 37 % 4096 + 1)};
       }},
  };
}

// Whatever send() does short of failing, the far end gets every byte once and in order, and
// the connection lives on without a report.
TEST_P(SocketFaults, SlowSendsLoseNothing) {
  for (const Case& c : slow_calls()) {
    SCOPED_TRACE(c.name);
    Connection conn(platform, GetParam());
    ASSERT_TRUE(conn.ready());
    const std::string payload = pattern(96 * 1024);
    faults::set_rule(Call::send, c.rule);
    // Two sends: the second joins a queue the first has left behind.
    conn.send(payload.substr(0, 50000));
    conn.send(payload.substr(50000));
    const std::string at_far = conn.far_receives(payload.size());
    EXPECT_EQ(at_far.size(), payload.size());
    EXPECT_TRUE(at_far == payload) << "bytes lost, doubled or reordered";
    EXPECT_TRUE(conn.log.empty()) << conn.log.front();
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_GT(faults::calls(Call::send), 1);
  }
}

TEST_P(SocketFaults, SlowReceivesLoseNothing) {
  for (const Case& c : slow_calls()) {
    SCOPED_TRACE(c.name);
    Connection conn(platform, GetParam());
    ASSERT_TRUE(conn.ready());
    const std::string payload = pattern(96 * 1024);
    faults::set_rule(Call::recv, c.rule);
    raw_write(conn.far(), payload);
    conn.pump_until([&] { return conn.got.size() >= payload.size(); });
    EXPECT_EQ(conn.got.size(), payload.size());
    EXPECT_TRUE(conn.got == payload) << "bytes lost, doubled or reordered";
    EXPECT_TRUE(conn.log.empty()) << conn.log.front();
    EXPECT_TRUE(reports.empty()) << reports.front();
  }
}

// The connection dies with bytes still queued: what the system took before stays delivered,
// the end is told once, and nothing more is handed to the dead socket, whatever the program
// sends afterwards.
TEST_P(SocketFaults, AResetInTheMiddleOfTheQueueEndsTheConnectionOnce) {
  for (const int error : {ECONNRESET, EPIPE}) {
    for (const int good_calls : {0, 1, 5}) {
      SCOPED_TRACE(std::string(error == EPIPE ? "EPIPE" : "ECONNRESET") + " after " +
                   std::to_string(good_calls) + " calls");
      reports.clear();
      Connection conn(platform, GetParam());
      ASSERT_TRUE(conn.ready());
      const std::string payload = pattern(64 * 1024);
      faults::set_rule(Call::send, [=](int n) {
        return n <= good_calls ? Outcome{0, 1000} : Outcome{error, 0};
      });
      conn.send(payload);
      // Right behind it, before any message is processed: joins the queue or meets the failure.
      conn.send("behind the payload\r\n");
      ASSERT_TRUE(conn.pump_until([&] { return !conn.log.empty(); }, 3000))
          << "the end was never told";
      // Once the end is told, an accepted connection is gone (the program forgets it, as the
      // gateway does); a client socket is still there to be sent to.
      conn.send("after the end\r\n");
      const int calls_at_end = faults::calls(Call::send);
      conn.pump_until([] { return false; }, 100);
      const std::string at_far = raw_take(conn.far());
      EXPECT_EQ(at_far, payload.substr(0, static_cast<std::size_t>(good_calls) * 1000));
      if (GetParam() == Side::toc_client) {
        // The reset is the error event; a code left standing is reported and the socket closed.
        EXPECT_EQ(conn.log, (std::vector<std::string>{"error 10054", "disconnect"}));
        EXPECT_EQ(reports, (std::vector<std::string>{"socket error 10054"}));
      } else {
        EXPECT_EQ(conn.log, (std::vector<std::string>{"closed"}));
      }
      EXPECT_EQ(faults::calls(Call::send), calls_at_end) << "sent to a dead socket";
      EXPECT_EQ(faults::calls(Call::send), good_calls + 1);
    }
  }
}

TEST_P(SocketFaults, AResetWhileReceivingComesAfterWhatArrivedBefore) {
  Connection conn(platform, GetParam());
  ASSERT_TRUE(conn.ready());
  const std::string payload = pattern(10000);
  faults::set_rule(Call::recv, [](int n) {
    return n <= 3 ? Outcome{0, 1000} : Outcome{ECONNRESET, 0};
  });
  raw_write(conn.far(), payload);
  ASSERT_TRUE(conn.pump_until([&] { return !conn.log.empty(); }, 3000));
  conn.pump_until([] { return false; }, 50);
  EXPECT_EQ(conn.got, payload.substr(0, 3000));
  if (GetParam() == Side::toc_client) {
    EXPECT_EQ(conn.log, (std::vector<std::string>{"error 10054", "disconnect"}));
  } else {
    EXPECT_EQ(conn.log, (std::vector<std::string>{"closed"}));
  }
}

INSTANTIATE_TEST_SUITE_P(BothSides, SocketFaults,
                         ::testing::Values(Side::toc_client, Side::irc_connection),
                         [](const auto& info) { return std::string(side_name(info.param)); });

// Out of descriptors: the listener says so, does not spin on the ready socket meanwhile, and
// takes the waiting connection once accept() works again.
TEST(AcceptFaults, OutOfDescriptorsPausesAndRecovers) {
  platform::posix::PosixPlatform platform;
  std::vector<std::string> reports;
  platform.set_error_sink([&](std::string_view m) { reports.emplace_back(m); });
  auto listener = platform.create_listen_socket();
  listener->set_port(0);
  int accepted = 0;
  listener->on_accept = [&](platform::ServerConnection&) { ++accepted; };
  listener->open();
  bool failing = true;
  faults::set_rule(Call::accept, [&](int) { return failing ? Outcome{EMFILE, 0} : Outcome{}; });
  const int far = raw_connect(listener->bound_port());
  ASSERT_GE(far, 0);

  const auto pump_for = [&](int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      platform.wait_for_message(10);
      platform.process_messages();
    }
  };
  pump_for(500);
  EXPECT_EQ(accepted, 0);
  // A retry every 200 ms or so, not one per pass of the loop.
  EXPECT_GE(faults::calls(Call::accept), 1);
  EXPECT_LE(faults::calls(Call::accept), 5);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), "socket error 10024 accepting a connection");
  EXPECT_TRUE(listener->is_open());

  failing = false;
  pump_for(400);
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(listener->connection_count(), 1u);
  faults::clear_rules();
  listener.reset();
  ::close(far);
}

}  // namespace
