// The TOC side over real loopback sockets on the posix backend, against a small TOC server
// that this test runs on a thread of its own: FLAPON, the SIGNON exchange, SIGN_ON, CONFIG,
// and an instant message that becomes a PRIVMSG line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gateway/gateway.h"
#include "platform/posix/posix_platform.h"
#include "toc/connection.h"
#include "toc/wiring.h"

namespace {

constexpr int kIoTimeoutMs = 10000;

std::string frame(unsigned type, unsigned seq, const std::string& data) {
  std::string out = "*";
  out += static_cast<char>(type);
  out += static_cast<char>((seq >> 8) & 0xFF);
  out += static_cast<char>(seq & 0xFF);
  out += static_cast<char>((data.size() >> 8) & 0xFF);
  out += static_cast<char>(data.size() & 0xFF);
  return out + data;
}

// Plays the server on one accepted connection, with blocking I/O bounded by poll timeouts.
class MiniTocServer {
 public:
  MiniTocServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;  // ephemeral
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 1) != 0)
      return;
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~MiniTocServer() {
    if (thread_.joinable()) thread_.join();
    if (conn_fd_ >= 0) ::close(conn_fd_);
    if (listen_fd_ >= 0) ::close(listen_fd_);
  }
  int port() const { return port_; }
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
  bool wait_readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, kIoTimeoutMs) == 1;
  }
  bool read_exactly(std::string& out, std::size_t n) {
    while (out.size() < n) {
      if (!wait_readable(conn_fd_)) return false;
      char buf[4096];
      const auto want = std::min(sizeof buf, n - out.size());
      const auto got = ::recv(conn_fd_, buf, want, 0);
      if (got <= 0) return false;
      out.append(buf, static_cast<std::size_t>(got));
    }
    return true;
  }
  bool read_frame() {
    std::string f;
    if (!read_exactly(f, 6)) return false;
    const std::size_t len = (static_cast<unsigned char>(f[4]) << 8) | static_cast<unsigned char>(f[5]);
    if (!read_exactly(f, 6 + len)) return false;
    frames.push_back(f);
    return true;
  }
  void send_all(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const auto n = ::send(conn_fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }
  void serve() {
    serve_steps();
    done = true;
  }
  void serve_steps() {
    if (!wait_readable(listen_fd_)) return void(failure = "no connect");
    conn_fd_ = ::accept(listen_fd_, nullptr, nullptr);
    if (conn_fd_ < 0) return void(failure = "accept");
    if (!read_exactly(flapon, 10)) return void(failure = "FLAPON");
    send_all(frame(1, 100, std::string("\0\0\0\x01", 4)));
    if (!read_frame() || !read_frame()) return void(failure = "sign-on frames");
    // Some servers end each message with a NUL; the gateway must not care.
    send_all(frame(2, 101, std::string("SIGN_ON:TOC1.0\0", 15)) +
             frame(2, 102, std::string("NICK:Alice\0", 11)));
    send_all(frame(2, 103, std::string("CONFIG:m 1\ng Buddies\nb bob\n\0", 28)));
    if (!read_frame()) return void(failure = "toc_add_buddy");
    send_all(frame(2, 104, std::string("IM_IN:bob:F:<HTML><B>hello</B> there</HTML>\0", 44)));
    // The gateway closes once it has shown the message.
    std::string rest;
    saw_close = !read_exactly(rest, 1);
  }

  int listen_fd_ = -1;
  int conn_fd_ = -1;
  int port_ = 0;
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
  for (const auto& line : gw.playback)
    if (line.compare(0, start.size(), start) == 0) return true;
  return false;
}

TEST(TocOverLoopback, SignsOnAndTurnsAnImIntoAPrivmsg) {
  MiniTocServer server;
  ASSERT_NE(server.port(), 0);

  platform::posix::PosixPlatform posix;
  {
    TGateway gw;
    gw.platform = &posix;
    auto form = posix.create_form();
    gw.init_done_timer = form->adopt(posix.create_timer());
    gw.init_done_timer->set_enabled(false);
    gw.init_done_timer->set_interval(7000);
    gw.auto_reply_timer = form->adopt(posix.create_timer());
    gw.auto_reply_timer->set_enabled(false);
    gw.auto_reply_timer->set_interval(5000);
    gw.toc_socket = form->adopt(posix.create_client_socket());
    gw.toc_socket->set_host("127.0.0.1");
    gw.toc_socket->set_port(server.port());
    // Never opened: with no IRC client every line lands in the playback buffer.
    gw.irc_listener = form->adopt(posix.create_listen_socket());
    attach_toc_handlers(gw);
    gw.irc_nick = "joe";
    gw.login_name = "alice";
    gw.roasted_password = "0x3500";

    gw.toc_socket->open();
    const std::string im = ":bob-AIM!bob@aim.toc.gatelink PRIVMSG joe :hello there [Recvd:";
    EXPECT_TRUE(pump_until(posix, [&] { return playback_has(gw, im) || server.done; }));
    EXPECT_TRUE(gw.signed_on);
    EXPECT_EQ(gw.aim_name, "Alice");
    EXPECT_EQ(gw.server_buddies, "bob  ");
    EXPECT_TRUE(playback_has(gw, ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :Connected to: "));
    EXPECT_TRUE(playback_has(gw, ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :Adding "
                                 "server buddies: bob   [Recvd:"));
    EXPECT_TRUE(playback_has(gw, im));

    toc_teardown(gw);
    EXPECT_FALSE(gw.toc_socket->active());
    EXPECT_TRUE(pump_until(posix, [&] { return server.done.load(); }));
    form.reset();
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
  EXPECT_EQ(server.frames[0], frame(1, first, std::string("\0\0\0\x01\0\x01\0\x05" "alice", 13)));
  EXPECT_EQ(server.frames[1],
            frame(2, (first + 1) & 0xFFFF,
                  "toc_signon login.oscar.aol.com " + std::to_string(server.port()) +
                      " alice 0x3500 english \"TAC:\\$Revision: 0.17 \\$\"" + std::string(1, '\0')));
  EXPECT_EQ(server.frames[2],
            frame(2, (first + 2) & 0xFFFF, std::string("toc_add_buddy bob  \0", 20)));
  EXPECT_TRUE(server.saw_close);
}

}  // namespace
