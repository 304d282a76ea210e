// The whole gateway over real loopback sockets on the posix backend: this test plays an IRC
// client and a small TOC server with plain non-blocking sockets, on the gateway's own thread,
// pumping the gateway's message loop in between. NICK to welcome, CONNECT to signed on, a
// message each way, DISCONNECT.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "gateway/gateway.h"
#include "irc/server.h"
#include "platform/posix/posix_listen_socket.h"
#include "platform/posix/posix_platform.h"
#include "toc/wiring.h"

namespace {

constexpr int kStepLimitMs = 10000;  // a guard against a hanging test, not a measurement

std::string frame(unsigned type, unsigned seq, const std::string& data) {
  std::string out = "*";
  out += static_cast<char>(type);
  out += static_cast<char>((seq >> 8) & 0xFF);
  out += static_cast<char>(seq & 0xFF);
  out += static_cast<char>((data.size() >> 8) & 0xFF);
  out += static_cast<char>(data.size() & 0xFF);
  return out + data;
}

std::string data_frame(unsigned seq, const std::string& message) {
  return frame(2, seq, message + std::string(1, '\0'));
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// One end of a loopback connection, read without blocking.
class Peer {
 public:
  explicit Peer(int fd = -1) : fd_(fd) {
    if (fd_ >= 0) set_nonblocking(fd_);
  }
  ~Peer() {
    if (fd_ >= 0) ::close(fd_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool valid() const { return fd_ >= 0; }
  // Takes in what has arrived; notes the peer's close.
  void poll_in() {
    if (fd_ < 0) return;
    char buf[4096];
    for (;;) {
      const auto n = ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        inbox.append(buf, static_cast<std::size_t>(n));
      } else {
        if (n == 0) closed_by_peer = true;
        return;
      }
    }
  }
  void write(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const auto n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }
  // Removes and returns everything up to and including the first `needle`; "" when absent.
  std::string take_through(const std::string& needle) {
    const auto at = inbox.find(needle);
    if (at == std::string::npos) return "";
    std::string out = inbox.substr(0, at + needle.size());
    inbox.erase(0, at + needle.size());
    return out;
  }
  // The next whole FLAP frame, removed; "" when none is complete.
  std::string take_frame() {
    if (inbox.size() < 6) return "";
    const std::size_t len = (static_cast<unsigned char>(inbox[4]) << 8) |
                            static_cast<unsigned char>(inbox[5]);
    if (inbox.size() < 6 + len) return "";
    std::string out = inbox.substr(0, 6 + len);
    inbox.erase(0, 6 + len);
    return out;
  }

  std::string inbox;
  bool closed_by_peer = false;

 private:
  int fd_;
};

int loopback_listener(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  set_nonblocking(fd);
  return fd;
}

int loopback_connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class GatewayOverLoopback : public ::testing::Test {
 protected:
  GatewayOverLoopback() {
    posix.set_error_sink([this](std::string_view m) { reports.emplace_back(m); });
    toc_listen_fd = loopback_listener(&toc_port);

    gw.platform = &posix;
    form = posix.create_form();
    gw.init_done_timer = form->adopt(posix.create_timer());
    gw.init_done_timer->set_enabled(false);
    gw.init_done_timer->set_interval(7000);
    gw.auto_reply_timer = form->adopt(posix.create_timer());
    gw.auto_reply_timer->set_enabled(false);
    gw.auto_reply_timer->set_interval(5000);
    gw.StatusLabel = form->adopt(posix.create_label());
    gw.Checkbox2 = form->adopt(posix.create_check_box());
    gw.toc_socket = form->adopt(posix.create_client_socket());
    gw.toc_socket->set_host("127.0.0.1");
    gw.toc_socket->set_port(toc_port);
    gw.irc_listener = form->adopt(posix.create_listen_socket());
    gw.irc_listener->set_port(0);  // the system picks a free port
    attach_irc_handlers(gw);
    attach_toc_handlers(gw);
    gw.irc_listener->open();
    irc_port = dynamic_cast<platform::posix::PosixListenSocket&>(*gw.irc_listener).bound_port();
  }
  ~GatewayOverLoopback() override {
    form.reset();
    if (toc_listen_fd >= 0) ::close(toc_listen_fd);
    EXPECT_EQ(reports, std::vector<std::string>{});
  }

  // Runs the gateway's loop, reading both far ends, until `done` holds or the guard expires.
  bool pump_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepLimitMs);
    for (;;) {
      posix.process_messages();
      if (irc) irc->poll_in();
      if (toc) toc->poll_in();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      posix.wait_for_message(5);
    }
  }
  // The IRC client's lines up to and including the one that `last` ends.
  std::string irc_through(const std::string& last) {
    std::string got;
    pump_until([&] { return !(got = irc->take_through(last)).empty(); });
    return got;
  }
  std::string toc_frame() {
    std::string got;
    pump_until([&] { return !(got = toc->take_frame()).empty(); });
    return got;
  }

  platform::posix::PosixPlatform posix;
  std::vector<std::string> reports;
  int toc_listen_fd = -1;
  int toc_port = 0;
  int irc_port = 0;
  TGateway gw;
  std::unique_ptr<platform::Form> form;
  std::unique_ptr<Peer> irc;
  std::unique_ptr<Peer> toc;
};

const std::string kNotice = ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :";

TEST_F(GatewayOverLoopback, NickConnectMessagesEachWayDisconnect) {
  ASSERT_GE(toc_listen_fd, 0);
  ASSERT_NE(irc_port, 0);
  irc = std::make_unique<Peer>(loopback_connect(irc_port));
  ASSERT_TRUE(irc->valid());

  // NICK: registration and the welcome, exactly.
  irc->write("NICK joe\r\nUSER joe 0 * :Joe\r\n");
  EXPECT_EQ(irc_through("Type \"HELP\" for a listing of commands.\r\n"),
            ":Gatelink 003 joe :Welcome to the TOC gateway to AIM\r\n"
            ":Gatelink 004 joe Gatelink  v0.17 Gatelink-TOC-0.17\r\n"
            ":Gatelink 376 joe :END\r\n"
            ":Gatelink 318 joe #CONTACT_LIST :End\r\n"
            ":joe!user@localhost JOIN #CONTACT_LIST\r\n"
            ":Gatelink 353 joe @ #CONTACT_LIST :@joe @Gatelink\r\n"
            ":Gatelink 366 joe #CONTACT_LIST :End\r\n"
            ":Gatelink 368 joe #CONTACT_LIST :End\r\n"
            ":Gatelink 315 joe #CONTACT_LIST :End\r\n" +
                kNotice + "Welcome to your \"Contact list\".\r\n" + kNotice +
                "Your buddies will \"join\" this channel when they log into AIM and will \"part\" "
                "when they sign off.\r\n"
                ":Gatelink TOPIC #CONTACT_LIST :Not connected to AIM\r\n" +
                kNotice + "Please type: \"CONNECT <aimusername> <aimpassword>\" to log into AIM.\r\n" +
                kNotice + "Type \"HELP\" for a listing of commands.\r\n");

  // CONNECT: the topic line, then the TOC connection and its sign-on.
  irc->write("PRIVMSG #CONTACT_LIST :CONNECT Alice pw\r\n");
  const std::string connecting = ":Gatelink TOPIC #CONTACT_LIST :Connecting to 127.0.0.1 on port " +
                                 std::to_string(toc_port) + "...\r\n";
  EXPECT_EQ(irc_through(connecting), connecting);
  int toc_fd = -1;
  ASSERT_TRUE(pump_until([&] { return (toc_fd = ::accept(toc_listen_fd, nullptr, nullptr)) >= 0; }));
  toc = std::make_unique<Peer>(toc_fd);
  ASSERT_TRUE(pump_until([&] { return toc->inbox.size() >= 10; }));
  EXPECT_EQ(toc->take_through("\r\n\r\n"), "FLAPON\r\n\r\n");
  toc->write(frame(1, 1, std::string("\0\0\0\x01", 4)));
  const std::string signon = toc_frame();
  EXPECT_EQ(signon.substr(6), std::string("\0\0\0\x01\0\x01\0\x05" "alice", 13));
  const std::string toc_signon = toc_frame();
  EXPECT_NE(toc_signon.find(" alice 0x241E english "), std::string::npos) << toc_signon;
  EXPECT_EQ(gw.roasted_password, "");  // handed over and forgotten
  toc->write(data_frame(2, "SIGN_ON:TOC1.0") + data_frame(3, "NICK:Alice") +
             data_frame(4, "CONFIG:m 1\n") + data_frame(5, "UPDATE_BUDDY:bob:T:0:1000:0: O"));
  EXPECT_NE(irc_through(":bob-AIM!bob@aim.toc.gatelink JOIN #CONTACT_LIST\r\n"), "");
  EXPECT_TRUE(gw.signed_on);

  // A message each way.
  toc->write(data_frame(6, "IM_IN:bob:F:<HTML>hello <B>joe</B></HTML>"));
  EXPECT_NE(irc_through(":bob-AIM!bob@aim.toc.gatelink PRIVMSG joe :hello joe\r\n"), "");
  irc->write("PRIVMSG bob-AIM :hi \"there\"\r\n");
  std::string im;
  while ((im = toc_frame()).find("toc_send_im") == std::string::npos && !im.empty()) {
  }
  EXPECT_EQ(im.substr(6), std::string("toc_send_im bob \"hi \\\"there\\\"\"\0", 31));

  // DISCONNECT: the TOC connection closes, the buddy parts, the status says so.
  irc->write("PRIVMSG #CONTACT_LIST :DISCONNECT\r\n");
  const std::string ended = irc_through("\r\n" + kNotice + "Disconnected: ");
  EXPECT_NE(ended.find(":bob-AIM!bob@aim.toc.gatelink PART #CONTACT_LIST\r\n"
                       ":Gatelink TOPIC #CONTACT_LIST :Not connected to AIM\r\n"),
            std::string::npos)
      << ended;
  EXPECT_TRUE(pump_until([&] { return toc->closed_by_peer; }));
  EXPECT_FALSE(gw.signed_on);
  EXPECT_FALSE(gw.toc_socket->active());

  // The client leaves with QUIT; the gateway closes its end.
  irc->write("QUIT :bye\r\n");
  EXPECT_TRUE(pump_until([&] { return irc->closed_by_peer; }));
}

}  // namespace
