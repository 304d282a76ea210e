// The TOC side over real loopback sockets on the posix backend, against a small TOC server
// that this test runs on a thread of its own: FLAPON, the SIGNON exchange, SIGN_ON, CONFIG,
// and an instant message that becomes a PRIVMSG line.
#include <netdb.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gatelink_version.h"
#include "gateway/gateway.h"
#include "platform/posix/posix_platform.h"
#include "tests/support/gateway_harness.h"
#include "tests/support/loopback_toc_server.h"
#include "tests/support/toc_frames.h"
#include "toc/connection.h"
#include "toc/wiring.h"

namespace {

using test_support::data_frame;
using test_support::flap_frame;
using test_support::signon_frame;

constexpr int kIoTimeoutMs = 10000;

// Plays the server on one accepted connection, with every wait bounded.
class MiniTocServer {
 public:
  MiniTocServer() {
    if (listener_.listening()) thread_ = std::thread([this] { serve(); });
  }
  ~MiniTocServer() { join(); }
  int port() const { return listener_.port(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

  // Filled by the server thread; read after join().
  std::string flapon;
  std::vector<std::string> frames;  // every frame the gateway sent, whole
  bool saw_close = false;
  std::string failure;
  std::atomic<bool> done{false};

 private:
  bool read_frame() {
    std::string f = conn_->wait_frame(kIoTimeoutMs);
    if (f.empty()) return false;
    frames.push_back(std::move(f));
    return true;
  }
  void serve() {
    serve_steps();
    done = true;
  }
  void serve_steps() {
    if (!listener_.wait_for_connect(kIoTimeoutMs)) return void(failure = "no connect");
    conn_ = listener_.accept_now();
    if (!conn_) return void(failure = "accept");
    const bool got_flapon = conn_->wait_for(10, kIoTimeoutMs);
    flapon = conn_->take(10);
    if (!got_flapon) return void(failure = "FLAPON");
    conn_->write(signon_frame(100));
    if (!read_frame() || !read_frame()) return void(failure = "sign-on frames");
    // Some servers end each message with a NUL; the gateway must not care.
    conn_->write(data_frame(101, "SIGN_ON:TOC1.0") + data_frame(102, "NICK:Alice"));
    conn_->write(data_frame(103, "CONFIG:m 1\ng Buddies\nb bob\n"));
    if (!read_frame()) return void(failure = "toc_add_buddy");
    conn_->write(data_frame(104, "IM_IN:bob:F:<HTML><B>hello</B> there</HTML>"));
    // The gateway closes once it has shown the message.
    saw_close = !conn_->wait_for(1, kIoTimeoutMs);
  }

  test_support::LoopbackTocServer listener_;
  std::unique_ptr<test_support::LoopbackPeer> conn_;
  std::thread thread_;
};

// Runs the loop until `done` holds or 15 s have passed.
bool pump_until(platform::Platform& p, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    p.process_messages();
    if (!done()) p.wait_for_message(50);
  }
  return true;
}

bool playback_has(const TGateway& gw, const std::string& start) {
  for (const auto& [time, line] : gw.irc.playback)
    if (line.compare(0, start.size(), start) == 0) return true;
  return false;
}

TEST(TocOverLoopback, SignsOnAndTurnsAnImIntoAPrivmsg) {
  MiniTocServer server;
  ASSERT_NE(server.port(), 0);

  platform::posix::PosixPlatform posix;
  {
    // The listener is never opened: with no IRC client every line lands in the playback buffer.
    settings applied = harness_settings("127.0.0.1", server.port(), 0);
    applied.proxy_on = false;
    GatewayHarness harness(posix, applied);
    TGateway& gw = harness.gw;
    attach_toc_handlers(gw.toc);
    gw.irc.irc_nick = "joe";
    gw.toc.login_name = "alice";
    gw.toc.roasted_password = "0x3500";

    gw.toc.toc_socket->open();
    const std::string im = ":bob-AIM!bob@aim.toc.gatelink PRIVMSG joe :hello there [Recvd:";
    EXPECT_TRUE(pump_until(posix, [&] { return playback_has(gw, im) || server.done; }));
    EXPECT_TRUE(gw.toc.signed_on);
    EXPECT_EQ(gw.toc.aim_name, "Alice");
    EXPECT_EQ(gw.toc.server_buddies, "bob  ");
    EXPECT_TRUE(
        playback_has(gw, ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :Connected to: "));
    EXPECT_TRUE(playback_has(gw,
                             ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :Adding "
                             "server buddies: bob   [Recvd:"));
    EXPECT_TRUE(playback_has(gw, im));

    toc_teardown(gw.toc);
    EXPECT_FALSE(gw.toc.toc_socket->active());
    EXPECT_TRUE(pump_until(posix, [&] { return server.done.load(); }));
  }
  server.join();

  EXPECT_EQ(server.failure, "");
  EXPECT_EQ(server.flapon, "FLAPON\r\n\r\n");
  ASSERT_EQ(server.frames.size(), 3u);
  // The sequence numbers run on from a random start; the rest is fixed.
  const auto seq = [&](std::size_t i) {
    return (static_cast<unsigned char>(server.frames[i][2]) << 8) |
           static_cast<unsigned char>(server.frames[i][3]);
  };
  const unsigned first = static_cast<unsigned>(seq(0));
  EXPECT_GE(first, 2u);
  // SIGNON: FLAP version 1, TLV 1, the name's length and the name.
  EXPECT_EQ(server.frames[0], flap_frame(1, first,
                                         std::string("\0\0\0\x01\0\x01\0\x05"
                                                     "alice",
                                                     13)));
  EXPECT_EQ(server.frames[1],
            flap_frame(2, (first + 1) & 0xFFFF,
                       "toc_signon login.oscar.aol.com " + std::to_string(server.port()) +
                           " alice 0x3500 english \"TAC:\\$Revision: " GATELINK_VERSION " \\$\"" +
                           std::string(1, '\0')));
  EXPECT_EQ(server.frames[2],
            flap_frame(2, (first + 2) & 0xFFFF, std::string("toc_add_buddy bob  \0", 20)));
  EXPECT_TRUE(server.saw_close);
}

// The posix backend reports errno and the resolver's codes; the notice of a failed open reads
// as on every backend.
TEST(TocOverLoopback, AFailedOpenShowsTheWinsockNumberAndWords) {
  platform::posix::PosixPlatform posix;
  // A port nobody listens on: bound once, then given up.
  int closed_port = 0;
  {
    auto probe = posix.create_listen_socket();
    probe->set_port(0);
    probe->open();
    closed_port = probe->bound_port();
  }
  ASSERT_NE(closed_port, 0);
  const struct {
    const char* host;
    int code;
    const char* notice;
  } cases[] = {
      {"127.0.0.1", ECONNREFUSED, "Winsock Error: 10061 (connection refused)"},
      {"", EAI_NONAME, "Winsock Error: 11001 (host not found)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    settings applied = harness_settings(c.host, closed_port, 0);
    applied.proxy_on = false;
    GatewayHarness harness(posix, applied);
    TGateway& gw = harness.gw;
    attach_toc_handlers(gw.toc);
    gw.irc.irc_nick = "joe";
    int reported = 0;
    auto handler = gw.toc.toc_socket->on_error;
    gw.toc.toc_socket->on_error = [&](int& code) {
      reported = code;
      handler(code);
    };
    const auto noticed = [&] {
      for (const auto& [time, line] : gw.irc.playback)
        if (line.find(c.notice) != std::string::npos) return true;
      return false;
    };
    gw.toc.toc_socket->open();
    EXPECT_TRUE(pump_until(posix, [&] { return reported != 0; }));
    EXPECT_EQ(reported, c.code);
    EXPECT_TRUE(noticed());
    EXPECT_FALSE(gw.toc.toc_socket->active());
    toc_teardown(gw.toc);
  }
}

}  // namespace
