// What the gateway's read loops cost in system calls on the posix backend. A read of many lines
// lets messages run at every line: that must not poll once per line, and the replies must not
// leave one send() each; yet what is held back for one write may not wait past the point where
// the thread goes to sleep. The far end is a plain blocking socket that uses read() and
// write(), which the counts leave out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gateway/gateway.h"
#include "interpose.h"
#include "tests/support/loopback_gateway.h"

namespace {

using faults::Call;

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

void raw_write(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0);
    done += static_cast<std::size_t>(n);
  }
}

// What has reached the far end, without waiting. A raw recv with MSG_DONTWAIT: neither poll()
// nor read() would leave the counts alone.
std::string raw_take(int fd) {
  std::string got;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT, nullptr, nullptr);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The gateway's IRC side and TOC socket on a posix platform of its own, with a registered client.
// The TOC socket is never opened.
class PumpPoints : public ::testing::Test, public test_support::LoopbackGateway {
 protected:
  PumpPoints() : LoopbackGateway(0) {
    client = raw_connect(irc_port);
    raw_write(client, "NICK joe\r\n");
    pump_until(
        [&] { return received.find("for a listing of commands.\r\n") != std::string::npos; });
    received.clear();
  }
  ~PumpPoints() override {
    faults::clear_rules();
    if (client >= 0) ::close(client);
    EXPECT_TRUE(reports.empty());
  }

  template <class Pred>
  bool pump_until(Pred done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      posix.process_messages();
      received += raw_take(client);
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      posix.wait_for_message(5);
    }
  }

  int client = -1;
  std::string received;
};

// One read of many PINGs, handled inside a single round of messages: the line loop lets
// messages run before every line, and every line is answered, yet the polls and the sends stay
// far fewer than the lines (a poll is due only when the last one is a while old).
TEST_F(PumpPoints, ALineLoopPollsAndSendsFarLessThanOncePerLine) {
  constexpr int kLines = 2000;
  std::string burst;
  for (int i = 0; i < kLines; ++i) burst += "PING p" + std::to_string(i) + "\r\n";
  raw_write(client, burst);
  faults::set_rule(Call::poll, nullptr);
  faults::set_rule(Call::send, nullptr);
  posix.process_messages();  // loopback: the whole write waits on the socket already
  const int polls = faults::calls(Call::poll);
  const int sends = faults::calls(Call::send);
  ASSERT_TRUE(pump_until([&] { return count_of(received, "PONG") == kLines; }))
      << count_of(received, "PONG") << " PONGs";
  EXPECT_EQ(received.substr(0, 58),
            ":Gatelink PONG Gatelink :p0\r\n:Gatelink PONG Gatelink :p1\r\n");
  EXPECT_LT(polls * 20, kLines) << polls << " polls";
  EXPECT_LT(sends * 20, kLines) << sends << " sends";
}

// A reply held back for one write goes out before the thread sleeps: the PONG of a read reaches
// the client while the wait after that read's PART (before the channel is joined again) runs.
TEST_F(PumpPoints, HeldRepliesLeaveBeforeTheThreadWaits) {
  std::unique_ptr<platform::Timer> probe(posix.create_timer());
  std::string seen_in_pause;
  bool probed = false;
  int depth_in_pause = 0;
  probe->set_interval(100);
  probe->on_timer = [&] {
    probe->set_enabled(false);
    seen_in_pause = raw_take(client);
    depth_in_pause = gw.irc.irc_read_depth;
    probed = true;
  };
  raw_write(client, "PING first\r\nPART #CONTACT_LIST\r\n");
  probe->set_enabled(true);
  ASSERT_TRUE(pump_until([&] { return probed; }));
  EXPECT_EQ(seen_in_pause.substr(0, 32), ":Gatelink PONG Gatelink :first\r\n");
  EXPECT_NE(seen_in_pause.find("PART #CONTACT_LIST\r\n"), std::string::npos);
  EXPECT_EQ(depth_in_pause, 1) << "the probe did not run inside the pause";
}

}  // namespace
