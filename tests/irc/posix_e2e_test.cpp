// The whole gateway over real loopback sockets on the posix backend: this test plays an IRC
// client and a small TOC server with plain non-blocking sockets, on the gateway's own thread,
// pumping the gateway's message loop in between. NICK to welcome, CONNECT to signed on, a
// message each way, DISCONNECT.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gatelink_version.h"
#include "gateway/gateway.h"
#include "irc/output.h"
#include "tests/support/loopback_gateway.h"
#include "tests/support/loopback_toc_server.h"
#include "tests/support/toc_frames.h"

namespace {

using test_support::data_frame;
using test_support::loopback_connect;
using test_support::LoopbackPeer;
using test_support::LoopbackTocServer;
using test_support::signon_frame;

struct TocServerFirst {
  LoopbackTocServer toc_server;
};

class GatewayOverLoopback : public ::testing::Test,
                            public TocServerFirst,
                            public test_support::LoopbackGateway {
 protected:
  GatewayOverLoopback() : LoopbackGateway(toc_server.port()) {}
  ~GatewayOverLoopback() override { EXPECT_EQ(reports, std::vector<std::string>{}); }

  int toc_port = toc_server.port();
};

const std::string kNotice = ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :";

TEST_F(GatewayOverLoopback, NickConnectMessagesEachWayDisconnect) {
  ASSERT_TRUE(toc_server.listening());
  ASSERT_NE(irc_port, 0);
  irc = loopback_connect(irc_port);
  ASSERT_TRUE(irc->valid());

  // NICK: registration and the welcome, exactly.
  irc->write("NICK joe\r\nUSER joe 0 * :Joe\r\n");
  EXPECT_EQ(irc_through("Type \"HELP\" for a listing of commands.\r\n"),
            ":Gatelink 003 joe :Welcome to the TOC gateway to AIM\r\n"
            ":Gatelink 004 joe Gatelink  v" GATELINK_VERSION " Gatelink-TOC-" GATELINK_VERSION
            "\r\n"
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
                kNotice +
                "Please type: \"CONNECT <aimusername> <aimpassword>\" to log into AIM.\r\n" +
                kNotice + "Type \"HELP\" for a listing of commands.\r\n");

  // CONNECT: the topic line, then the TOC connection and its sign-on.
  irc->write("PRIVMSG #CONTACT_LIST :CONNECT Alice pw\r\n");
  const std::string connecting = ":Gatelink TOPIC #CONTACT_LIST :Connecting to 127.0.0.1 on port " +
                                 std::to_string(toc_port) + "...\r\n";
  EXPECT_EQ(irc_through(connecting), connecting);
  ASSERT_TRUE(pump_until([&] { return (toc = toc_server.accept_now()) != nullptr; }));
  ASSERT_TRUE(pump_until([&] { return toc->inbox.size() >= 10; }));
  EXPECT_EQ(toc->take_through("\r\n\r\n"), "FLAPON\r\n\r\n");
  toc->write(signon_frame(1));
  const std::string signon = toc_frame();
  EXPECT_EQ(signon.substr(6), std::string("\0\0\0\x01\0\x01\0\x05"
                                          "alice",
                                          13));
  const std::string toc_signon = toc_frame();
  EXPECT_NE(toc_signon.find(" alice 0x241E english "), std::string::npos) << toc_signon;
  EXPECT_EQ(gw.toc.roasted_password, "");  // handed over and forgotten
  toc->write(data_frame(2, "SIGN_ON:TOC1.0") + data_frame(3, "NICK:Alice") +
             data_frame(4, "CONFIG:m 1\n") + data_frame(5, "UPDATE_BUDDY:bob:T:0:1000:0: O"));
  EXPECT_NE(irc_through(":bob-AIM!bob@aim.toc.gatelink JOIN #CONTACT_LIST\r\n"), "");
  EXPECT_TRUE(gw.toc.signed_on);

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
  EXPECT_FALSE(gw.toc.signed_on);
  EXPECT_FALSE(gw.toc.toc_socket->active());

  // The client leaves with QUIT; the gateway closes its end.
  irc->write("QUIT :bye\r\n");
  EXPECT_TRUE(pump_until([&] { return irc->closed_by_peer; }));
}

// A client that stops reading while IMs keep coming: once the gateway's queue for it is past
// its cap the connection is dropped, and the later IMs wait in the playback buffer, in order,
// for the next client, which gets them all as it reads.
TEST_F(GatewayOverLoopback, AClientThatStopsReadingIsDroppedAndLaterIMsArePlayedBack) {
  irc = loopback_connect(irc_port);
  ASSERT_TRUE(irc->valid());
  irc->write("NICK joe\r\nUSER joe 0 * :Joe\r\n");
  irc_through("Type \"HELP\" for a listing of commands.\r\n");
  irc->write("PRIVMSG #CONTACT_LIST :CONNECT Alice pw\r\n");
  ASSERT_TRUE(pump_until([&] { return (toc = toc_server.accept_now()) != nullptr; }));
  ASSERT_TRUE(pump_until([&] { return toc->inbox.size() >= 10; }));
  toc->take_through("\r\n\r\n");
  toc->write(signon_frame(1));
  toc_frame();
  toc_frame();
  toc->write(data_frame(2, "SIGN_ON:TOC1.0") + data_frame(3, "NICK:Alice") +
             data_frame(4, "CONFIG:m 1\n"));
  ASSERT_TRUE(pump_until([&] { return gw.toc.signed_on; }));
  ASSERT_EQ(gw.irc.irc_listener->connection_count(), 1u);

  // From here on the client reads nothing: pump without taking its bytes.
  std::unique_ptr<LoopbackPeer> silent = std::move(irc);
  constexpr int kIMs = 30000;
  const std::string body(3000, 'x');
  unsigned seq = 5;
  for (int i = 0; i < kIMs;) {
    std::string batch;
    for (int end = i + 100; i < end; ++i)
      batch += data_frame(seq++, "IM_IN:bob:F:m" + std::to_string(i) + " " + body);
    toc->write(batch);
    for (int round = 0; round < 4; ++round) {
      posix.process_messages();
      posix.wait_for_message(1);
    }
  }
  const std::string last = ":m" + std::to_string(kIMs - 1) + " ";
  ASSERT_TRUE(pump_until([&] {
    return !gw.irc.playback.empty() && gw.irc.playback.back().line.find(last) != std::string::npos;
  })) << "playback "
      << gw.irc.playback.size() << ", clients " << gw.irc.irc_listener->connection_count();
  EXPECT_EQ(gw.irc.irc_listener->connection_count(), 0u);

  // The playback holds a tail of the IMs, each once and in order, up to the last one.
  int expected = -1;
  for (const auto& [time, line] : gw.irc.playback) {
    const auto at = line.find("PRIVMSG joe :m");
    if (at == std::string::npos) continue;
    const int n = std::stoi(line.substr(at + 14));
    if (expected >= 0) {
      EXPECT_EQ(n, expected) << line.substr(0, 80);
    }
    expected = n + 1;
  }
  EXPECT_EQ(expected, kIMs);
  EXPECT_GT(gw.irc.playback.size(), 1000u);  // the drop came well before the end
  EXPECT_LT(gw.irc.playback.size(), static_cast<std::size_t>(kIMs))
      << "the first IMs went to the client";
  EXPECT_EQ(gw.irc.playback.size(), static_cast<std::size_t>(gw.irc.playback_count));

  // A second client that does not read at first is not dropped for the replay: it waits, no
  // more than the replay's share in the socket, and once the client reads it gets every kept
  // line, in order, up to the last IM.
  std::unique_ptr<LoopbackPeer> second = loopback_connect(irc_port);
  second->write("NICK joe\r\nUSER joe 0 * :Joe\r\n");
  const std::size_t kept = gw.irc.playback.size();
  // The replay has begun (the system may take much of it into its own buffers at once).
  ASSERT_TRUE(pump_until([&] { return gw.irc.playback.empty(); }));
  for (int round = 0; round < 200; ++round) {
    posix.process_messages();
    posix.wait_for_message(1);
  }
  EXPECT_EQ(gw.irc.irc_listener->connection_count(), 1u)
      << "the client that does not read was dropped";
  EXPECT_LE(gw.irc.irc_listener->connection(0).queued(), kReplayInFlight + 4096);
  ASSERT_TRUE(pump_until([&] {
    second->poll_in();
    return second->inbox.find("End of playback.\r\n") != std::string::npos;
  }));
  int next = -1;
  std::size_t ims = 0;
  for (std::size_t at = second->inbox.find("PRIVMSG joe :m"); at != std::string::npos;
       at = second->inbox.find("PRIVMSG joe :m", at + 1)) {
    const int n = std::stoi(second->inbox.substr(at + 14, 8));
    if (next >= 0) {
      EXPECT_EQ(n, next);
    }
    next = n + 1;
    ++ims;
  }
  EXPECT_EQ(next, kIMs);
  EXPECT_EQ(ims, kept);
}

}  // namespace
