// One TOC connection on the sim backend, from connect to its end: the bytes sent to the
// server and the events the TOC side reports, in order.
#include "toc/connection.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "gatelink_version.h"
#include "tests/toc/toc_session.h"
#include "toc/buddies.h"
#include "irc/server.h"
#include "toc/commands.h"
#include "toc/encoding.h"
#include "toc/flap.h"

namespace {

using namespace toc_test;

const std::string kSignonFrame(
    "*\x01\x03\xE9\x00\x0D\x00\x00\x00\x01\x00\x01\x00\x05"
    "alice",
    19);
const std::string kSignonCommand =
    "toc_signon login.oscar.aol.com 5190 alice 0x3500 english \"TAC:\\$Revision: " GATELINK_VERSION
    " \\$\"";

TEST(TocSignOn, FromConnectToConnectedTopicWithEveryFrame) {
  TocSession s;
  s.connect();
  EXPECT_EQ(s.toc().take_sent(), "FLAPON\r\n\r\n");
  EXPECT_EQ(s.events(), Events{status(toc_status::connected, "toc.local")});
  EXPECT_EQ(s.gw.toc.flap_seq, TocSession::kSeq);

  s.server_sends(server_signon());
  EXPECT_EQ(s.toc().take_sent(), kSignonFrame + client_command(1002, kSignonCommand));
  EXPECT_TRUE(s.gw.toc.roasted_password.empty());
  EXPECT_TRUE(s.events().empty());

  s.server_sends(server_data("SIGN_ON:TOC1.0"));
  const std::uint32_t signed_on_at = s.sim.now();
  EXPECT_TRUE(s.gw.toc.signed_on);
  EXPECT_TRUE(s.gw.toc.init_done_timer->enabled());
  s.server_sends(server_data("NICK:Alice") + server_data("NICK:Other"));
  EXPECT_EQ(s.gw.toc.aim_name, "Alice");

  s.server_sends(server_data("CONFIG:m 1\ng Buddies\nb bob\nb carol\n"));
  s.server_sends(server_data("UPDATE_BUDDY:bob:T:0:1000:0: O"));
  EXPECT_EQ(s.toc().take_sent(), client_command(1003, "toc_add_buddy bob carol  "));
  EXPECT_EQ(s.events(),
            (Events{told("Successfully logged into AIM via TOC, waiting for server buddy list..."),
                    told("Adding server buddies: bob carol  "), on("bob")}));

  const auto alerts_before = s.host->tray_alerts().size();
  s.sim.advance(signed_on_at + 6999 - s.sim.now());
  EXPECT_TRUE(s.toc().take_sent().empty());
  EXPECT_EQ(s.host->tray_alerts().size(), alerts_before);
  s.sim.advance(1);
  EXPECT_EQ(s.toc().take_sent(), client_command(1004, "toc_init_done"));
  EXPECT_EQ(s.events(), (Events{told("Buddylist update complete, welcome to AIM."),
                                status(toc_status::signed_on, "Alice")}));
  EXPECT_EQ(s.gw.status_line.shown(), "Connected to AIM as Alice");
  ASSERT_EQ(s.host->tray_alerts().size(), alerts_before + 1);
  EXPECT_EQ(s.host->tray_alerts().back(), "Gate-link - Connected to AIM as Alice");
  EXPECT_FALSE(s.gw.toc.init_done_timer->enabled());
  // Fires once per start.
  s.sim.advance(20000);
  EXPECT_TRUE(s.toc().take_sent().empty());
  EXPECT_TRUE(s.sim.errors().empty());
}

// The log hears each frame as cut and as built, the sign-on under the name as written, and
// the password of neither kind.
TEST(TocSignOn, TheLogHearsEachFrameWithoutThePassword) {
  TocSession s;
  s.sim.watch_traffic(true);
  ASSERT_TRUE(toc_set_login(s.gw.toc, "Alice B", "s3cr3tpw"));
  s.sim.set_next_random(TocSession::kSeq);
  s.gw.toc.toc_socket->open();
  s.toc().accept_connect("127.0.0.1");
  s.sim.run_pending();
  s.server_sends(server_signon());
  s.server_sends(server_data("SIGN_ON:TOC1.0"));
  std::vector<std::string> toc_side;
  for (const std::string& told : s.sim.take_watched()) {
    EXPECT_EQ(told.find("s3cr3tpw"), std::string::npos) << told;
    EXPECT_EQ(told.find(roast_password("s3cr3tpw", "Tic/Toc").substr(2)), std::string::npos)
        << told;
    if (told.rfind("toc ", 0) == 0 || told.rfind("signing ", 0) == 0) toc_side.push_back(told);
  }
  EXPECT_EQ(toc_side, (std::vector<std::string>{
                          "toc -> 0 0 FLAPON",
                          "toc <- 1 1 ",
                          "signing on as Alice B",
                          "toc -> 1 1001 aliceb",
                          "toc -> 2 1002 toc_signon login.oscar.aol.com 5190 aliceb *** english "
                          "\"TAC:\\$Revision: 0.17 \\$\"",
                          "toc <- 2 7 SIGN_ON:TOC1.0",
                      }));
}

TEST(TocSignOn, EachConnectDrawsAFreshSequenceInRange) {
  TocSession s;
  s.connect();
  EXPECT_EQ(s.gw.toc.flap_seq, TocSession::kSeq);
  toc_teardown(s.gw.toc);
  // Unscripted, the draw comes from the generator: always 1 to 65534.
  for (int i = 0; i < 200; ++i) {
    toc_sign_on(s.gw.toc);
    s.toc().accept_connect();
    s.sim.run_pending();
    ASSERT_GE(s.gw.toc.flap_seq, 1);
    ASSERT_LE(s.gw.toc.flap_seq, 65534);
    toc_teardown(s.gw.toc);
  }
}

TEST(TocSignOn, SecondSignonFrameIsAnsweredWithAnEmptyPassword) {
  TocSession s;
  s.connect();
  s.toc().take_sent();
  s.server_sends(server_signon() + server_signon());
  const std::string kAgain =
      "toc_signon login.oscar.aol.com 5190 alice  english \"TAC:\\$Revision: " GATELINK_VERSION
      " \\$\"";
  std::string second_signon = kSignonFrame;
  second_signon[3] = '\xEB';  // seq 1003
  EXPECT_EQ(s.toc().take_sent(), kSignonFrame + client_command(1002, kSignonCommand) +
                                     second_signon + client_command(1004, kAgain));
}

// A sign-on the server would drop the connection for (a pasted password of a thousand
// bytes roasts to more than 2,000) is not sent: the connection ends with a word of why.
// One password byte less, and it goes.
TEST(TocSignOn, SignonLongerThanTheServerTakesIsNotSent) {
  const std::size_t fixed = kSignonCommand.size() - 6 + 1;  // less "0x3500", NUL included
  // A password byte roasts to two hex digits after the "0x".
  const std::size_t fitting = (2048 - fixed - 2) / 2;
  for (const std::size_t password_size : {fitting, fitting + 1}) {
    TocSession s;
    s.connect("alice", std::string(password_size, 'p'));
    s.toc().take_sent();
    s.events();
    s.server_sends(server_signon());
    const std::string sent = s.toc().take_sent();
    EXPECT_TRUE(s.gw.toc.roasted_password.empty());
    if (password_size == fitting) {
      EXPECT_EQ(sent.size(), kSignonFrame.size() + 6 + fixed + 2 + 2 * fitting);
      EXPECT_TRUE(s.gw.toc.toc_socket->active());
      continue;
    }
    EXPECT_EQ(sent, "");
    EXPECT_FALSE(s.gw.toc.toc_socket->active());
    EXPECT_EQ(s.events(), (Events{told("Not signed on: the screen name and password make a "
                                       "sign-on longer than the TOC server takes."),
                                  status(toc_status::disconnected, "toc.local")}));
  }
}

// Emptied is not enough: the bytes of the password are overwritten where they were held.
TEST(TocSignOn, SignonAnswerOverwritesThePasswordBeforeEmptyingIt) {
  TocSession s;
  s.connect("alice", "passw0rd");  // roasted, too long to sit inside the string
  const std::string roasted = s.gw.toc.roasted_password;
  ASSERT_EQ(roasted.size(), 18u);
  const char* held = s.gw.toc.roasted_password.data();
  s.server_sends(server_signon());
  ASSERT_TRUE(s.gw.toc.roasted_password.empty());
  ASSERT_EQ(s.gw.toc.roasted_password.data(), held);  // emptying keeps the buffer
  EXPECT_EQ(std::string(held, roasted.size()), std::string(roasted.size(), '\0'));
}

// The socket is not active while it is being opened, so DISCONNECT has nothing to close.
TEST(TocSignOn, DisconnectWhileTheSocketIsOpeningLetsTheSignOnProceed) {
  TocSession s;
  toc_set_login(s.gw.toc, "alice", "ai");
  s.sim.set_next_random(TocSession::kSeq);
  toc_sign_on(s.gw.toc);
  toc_teardown(s.gw.toc);
  EXPECT_TRUE(s.events().empty());
  EXPECT_FALSE(s.toc().closed_by_program());

  s.toc().accept_connect("127.0.0.1");
  s.sim.run_pending();
  EXPECT_EQ(s.toc().take_sent(), "FLAPON\r\n\r\n");
  EXPECT_EQ(s.events(), Events{status(toc_status::connected, "toc.local")});
  s.server_sends(server_signon());
  EXPECT_EQ(s.toc().take_sent(), kSignonFrame + client_command(1002, kSignonCommand));
}

// The peer's name comes from a lookup begun with the connect. The connect event waits for it
// at most 250 ms, blocked (the virtual clock moves, nothing is delivered), then names the peer
// by its dotted address if no name has come.
struct PeerNameCase {
  const char* name;
  int answer;               // ms after the connect's start; -1: the name server never answers
  const char* found;        // what the lookup finds
  std::uint32_t waited_ms;  // how long the connect event was held up
  const char* shown;
};
const PeerNameCase kPeerNameCases[] = {
    {"AnsweredBeforeTheConnect", 0, "toc.local", 0, "toc.local"},
    {"AnsweredDuringTheWait", 100, "toc.local", 100, "toc.local"},
    {"AnsweredAtTheLastMoment", 250, "toc.local", 250, "toc.local"},
    {"AnsweredTooLate", 251, "toc.local", 250, "127.0.0.1"},
    {"NeverAnswered", -1, "", 250, "127.0.0.1"},
    {"NoNameFound", 0, "", 0, "127.0.0.1"},
};

class PeerName : public ::testing::TestWithParam<PeerNameCase> {};

TEST_P(PeerName, ConnectNoticeWaitsAtMostItsBoundThenFallsBackToTheAddress) {
  const PeerNameCase& c = GetParam();
  TocSession s;
  if (c.answer < 0)
    s.sim.set_reverse_lookup_silent("127.0.0.1");
  else
    s.sim.set_reverse_lookup("127.0.0.1", c.found, static_cast<std::uint32_t>(c.answer));
  toc_set_login(s.gw.toc, "alice", "");
  s.sim.set_next_random(TocSession::kSeq);
  toc_sign_on(s.gw.toc);
  s.toc().accept_connect("127.0.0.1");
  // A line the client sends meanwhile is answered after the connect event, not inside it.
  s.client.send("PING x\r\n");
  attach_irc_handlers(s.gw.irc, s.gw.toc);
  const std::uint32_t before = s.sim.now();
  s.sim.run_pending();
  EXPECT_EQ(s.sim.now() - before, c.waited_ms);
  EXPECT_EQ(s.lines(),
            (Lines{notice(std::string("Connected to: ") + c.shown), ":Gatelink PONG Gatelink :x"}));
  EXPECT_EQ(s.toc().take_sent(), "FLAPON\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(Table, PeerName, ::testing::ValuesIn(kPeerNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The disconnect does not wait again: a name that came after the connect's wait is shown then.
TEST(TocSignOn, DisconnectNamesThePeerByALateAnswerWithoutWaiting) {
  TocSession s;
  s.sim.set_reverse_lookup("127.0.0.1", "toc.slow", 400);
  s.connect();
  EXPECT_EQ(s.events(), Events{status(toc_status::connected, "127.0.0.1")});
  s.sim.advance(1000);
  s.toc().close_from_peer();
  const std::uint32_t before = s.sim.now();
  s.sim.run_pending();
  EXPECT_EQ(s.sim.now(), before);
  EXPECT_EQ(s.events(), (Events{told("The TOC server closed the connection."),
                                status(toc_status::disconnected, "toc.slow")}));
}

TEST(TocSignOn, NickIsTakenOnceAfterEachSignOn) {
  TocSession s;
  s.sign_on();
  EXPECT_EQ(s.gw.toc.aim_name, "Alice");
  s.server_sends(server_data("NICK:Bob"));
  EXPECT_EQ(s.gw.toc.aim_name, "Alice");
  s.server_sends(server_data("SIGN_ON:TOC1.0"));
  EXPECT_EQ(s.gw.toc.aim_name, "");
  // With the name cleared by SIGN_ON the first NICK counts again; this one comes with a trailing
  // NUL, which must not end up in the name.
  s.server_sends(server_data("NICK:Bob", 7, true) + server_data("NICK:Carl"));
  EXPECT_EQ(s.gw.toc.aim_name, "Bob");
}

TEST(TocSignOn, PauseThenSignOnReaddsTheServerBuddiesBetweenTwoWaits) {
  TocSession s;
  s.sign_on_with_buddies();
  s.sim.advance(8000);  // past toc_init_done
  s.toc().take_sent();
  s.events();
  const int seq = s.gw.toc.flap_seq;

  s.server_sends(server_data("PAUSE"));
  EXPECT_TRUE(s.gw.toc.toc_paused);
  EXPECT_EQ(s.events(),
            Events{told("Got server PAUSE, storing TOC data and waiting for SIGN_ON...")});
  toc_send_command(s.gw.toc, "toc_send_im bob \"hi\"");
  EXPECT_TRUE(s.toc().take_sent().empty());

  const std::uint32_t before = s.sim.now();
  s.server_sends(server_data("SIGN_ON:TOC1.0"));
  EXPECT_GT(s.sim.now() - before, 2000u);
  EXPECT_EQ(s.events(),
            (Events{told("Successfully logged into AIM via TOC, waiting for server buddy list..."),
                    told("Readding server buddies: bob carol  ")}));
  // The dropped message spent its number; the re-added list comes right after it.
  EXPECT_EQ(s.toc().take_sent(),
            client_command(static_cast<unsigned>(seq + 2), "toc_add_buddy bob carol  "));
  EXPECT_FALSE(s.gw.toc.toc_paused);
  EXPECT_TRUE(s.gw.toc.signed_on);
  EXPECT_TRUE(s.gw.toc.init_done_timer->enabled());
  toc_send_command(s.gw.toc, "toc_send_im bob \"hi\"");
  EXPECT_EQ(s.toc().take_sent(),
            client_command(static_cast<unsigned>(seq + 3), "toc_send_im bob \"hi\""));
}

TEST(TocSignOn, ResumingSignOnSendsTheListOnlyAfterItsFirstWait) {
  TocSession s;
  s.sign_on_with_buddies();
  s.server_sends(server_data("PAUSE"));
  s.toc().take_sent();
  s.toc().send(server_data("SIGN_ON:TOC1.0"));
  // Both probes are scheduled before run_pending so that they look in while the handler is
  // waiting: nothing sent at 999 ms, the list there by 1500. sent() only looks, where take_sent()
  // would empty the record.
  s.sim.after(999, [&] { EXPECT_TRUE(s.toc().sent().empty()); });
  s.sim.after(1500, [&] { EXPECT_FALSE(s.toc().sent().empty()); });
  s.sim.run_pending();
  EXPECT_TRUE(s.sim.errors().empty());
}

// Every ending while signed on reports each online buddy signed off, then the connection's
// end, once each, in that order.
struct Ending {
  const char* what;
  std::string bytes;  // what the server sends
  bool peer_closes;   // and then closes
  Events first;       // reported before the buddies sign off
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.what; }

class TocEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(TocEnding, SignsTheBuddiesOffThenEndsOnce) {
  TocSession s;
  s.sign_on_with_buddies();
  s.server_sends(server_data("UPDATE_BUDDY:carol:T:0:1000:0: O"));
  s.events();
  const auto& e = GetParam();
  if (!e.bytes.empty()) s.toc().send(e.bytes);
  if (e.peer_closes) s.toc().close_from_peer();
  s.sim.run_pending();

  Events expected = e.first;
  expected.insert(expected.end(),
                  {off("bob"), off("carol"), status(toc_status::disconnected, "toc.local")});
  EXPECT_EQ(s.events(), expected);
  EXPECT_FALSE(s.gw.toc.toc_socket->active());
  EXPECT_FALSE(s.gw.toc.signed_on);
  EXPECT_EQ(s.gw.toc.buddy_last, -1);
  EXPECT_TRUE(s.gw.toc.toc_buffer.empty());
  EXPECT_EQ(s.gw.status_line.shown(), "Not connected to AIM");
  EXPECT_EQ(s.host->tray_alerts().back(), "Gate-link - Not connected to AIM");
  s.sim.run_pending();
  EXPECT_TRUE(s.events().empty());
  EXPECT_TRUE(s.sim.errors().empty());
}

const std::string kRefused = "TOC Error: [ERROR: 980] Incorrect name and/or password.";
const std::string kServerClosed = "The TOC server closed the connection.";

INSTANTIATE_TEST_SUITE_P(
    Endings, TocEnding,
    ::testing::Values(
        Ending{"ErrorThenPeerClose", server_data("ERROR:980"), true, {told(kRefused)}},
        Ending{"ErrorAlone", server_data("ERROR:980"), false, {told(kRefused)}},
        Ending{"ErrorWithNul",
               server_data("ERROR:983", 7, true),
               true,
               {told("TOC Error: [ERROR: 983] You have been connecting and disconnecting too "
                     "frequently.  Please wait at least 10 minutes and try again.")}},
        Ending{"ErrorAfterAnImInTheSameRead",
               server_data("IM_IN:bob:F:bye") + server_data("ERROR:980"),
               true,
               {im("bob", "bye"), told(kRefused)}},
        // The server ends it with no word of why: at least the user learns who ended it.
        Ending{"Signoff", server_signoff(), false, {told(kServerClosed)}},
        Ending{"SignoffThenPeerClose", server_signoff(), true, {told(kServerClosed)}},
        Ending{"NonFatalErrorThenSignoff",
               server_data("ERROR:901:bob") + server_signoff(),
               false,
               {unavailable("bob", "TOC Error: [ERROR: 901:bob] Not currently available."),
                told(kServerClosed)}},
        // What follows a SIGNOFF in the same read is not looked at.
        Ending{"SignoffDiscardsTheRest",
               server_data("IM_IN:bob:F:before") + server_signoff() +
                   server_data("IM_IN:bob:F:after") + server_data("ERROR:980"),
               false,
               {im("bob", "before"), told(kServerClosed)}},
        Ending{"SignoffWithIncompleteData",
               server_signoff().substr(0, 4) + u16(300) + "xy",
               false,
               {told(kServerClosed)}},
        Ending{"PeerCloseAlone", "", true, {told(kServerClosed)}},
        Ending{"PeerCloseAfterAnIm",
               server_data("IM_IN:bob:F:bye"),
               true,
               {im("bob", "bye"), told(kServerClosed)}}),
    [](const ::testing::TestParamInfo<Ending>& info) { return info.param.what; });

TEST(TocEndings, SocketResetWhileSignedOn) {
  TocSession s;
  s.sign_on_with_buddies();
  s.toc().reset(10054);
  s.sim.run_pending();
  EXPECT_EQ(s.events(), (Events{told("Winsock Error: 10054 (connection reset by peer)"), off("bob"),
                                status(toc_status::disconnected, "toc.local")}));
  EXPECT_FALSE(s.gw.toc.toc_socket->active());
  EXPECT_EQ(s.gw.toc.buddy_last, -1);
  EXPECT_TRUE(s.sim.errors().empty());
}

TEST(TocEndings, OtherSocketErrorsAreOnlyShownAndMarkedHandled) {
  TocSession s;
  s.sign_on_with_buddies();
  int code = 10060;
  toc_on_error(s.gw.toc, code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(s.events(), Events{told("Winsock Error: 10060 (connection timed out)")});
  EXPECT_TRUE(s.gw.toc.toc_socket->active());
  code = 10053;
  toc_on_error(s.gw.toc, code);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(s.gw.toc.toc_socket->active());
}

// An open that fails: the error with its meaning, then the status says so (label, tray),
// where "Connecting to ..." stood; no teardown, nothing about a disconnect.
TEST(TocEndings, FailedOpenShowsTheErrorThenNotConnected) {
  const struct {
    int code;
    const char* shown;
  } cases[] = {
      {10061, "Winsock Error: 10061 (connection refused)"},
      {11001, "Winsock Error: 11001 (host not found)"},
      {10065, "Winsock Error: 10065 (host unreachable)"},
      {10060, "Winsock Error: 10060 (connection timed out)"},
      {12345, "Winsock Error: 12345"},  // a number nobody knows: shown as it is
  };
  for (const auto& c : cases) {
    TocSession s;
    toc_sign_on(s.gw.toc);
    s.toc().refuse_connect(c.code);
    s.sim.run_pending();
    EXPECT_EQ(s.events(), (Events{told(c.shown), status(toc_status::open_failed)})) << c.code;
    EXPECT_EQ(s.gw.status_line.shown(), "Not connected to AIM") << c.code;
    EXPECT_EQ(s.host->tray_alerts(), std::vector<std::string>{"Gate-link - Not connected to AIM"})
        << c.code;
    EXPECT_FALSE(s.gw.toc.toc_socket->connecting());
  }
}

TEST(TocEndings, TeardownWhileNotConnectedOnlyEmptiesTheTable) {
  TocSession s;
  add_buddy(s.gw.toc, "bob", "0", "1000", "0", " O");
  toc_teardown(s.gw.toc);
  EXPECT_EQ(s.events(), Events{off("bob")});
  EXPECT_EQ(s.gw.toc.buddy_last, -1);
  toc_teardown(s.gw.toc);
  EXPECT_TRUE(s.events().empty());
}

TEST(TocEndings, TeardownByTheUserWhileConnected) {
  TocSession s;
  s.sign_on_with_buddies();
  toc_teardown(s.gw.toc);
  EXPECT_EQ(s.events(), (Events{off("bob"), status(toc_status::disconnected, "toc.local")}));
  EXPECT_TRUE(s.toc().closed_by_program());
}

// A connection that ends before toc_init_done is due: the end is the last word, with no
// "welcome to AIM", no connected topic and no tray alert after it, however it ended.
struct EarlyEnding {
  const char* what;
  void (*end)(TocSession& s);
};
void PrintTo(const EarlyEnding& e, std::ostream* os) { *os << e.what; }

class EarlyEndingBeforeInitDone : public ::testing::TestWithParam<EarlyEnding> {};

TEST_P(EarlyEndingBeforeInitDone, AnnouncesNothingAfterTheDisconnect) {
  TocSession s;
  s.sign_on();
  const std::uint32_t signed_on_at = s.sim.now();
  s.sim.advance(100);
  GetParam().end(s);
  s.sim.run_pending();
  EXPECT_FALSE(s.gw.toc.signed_on);
  EXPECT_FALSE(s.gw.toc.init_done_timer->enabled());
  const Events ended = s.events();
  ASSERT_FALSE(ended.empty());
  EXPECT_EQ(ended.back(), status(toc_status::disconnected, "toc.local"));
  const auto alerts = s.host->tray_alerts();
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back(), "Gate-link - Not connected to AIM");

  s.sim.advance(signed_on_at + 20000 - s.sim.now());
  EXPECT_TRUE(s.events().empty());
  EXPECT_EQ(s.host->tray_alerts(), alerts);
  EXPECT_EQ(s.gw.status_line.shown(), "Not connected to AIM");

  // The next connection's SIGN_ON starts it again, and it fires as ever.
  s.sign_on();
  const std::uint32_t again_at = s.sim.now();
  s.sim.advance(again_at + 7000 - s.sim.now());
  EXPECT_EQ(s.events(), (Events{told("Buddylist update complete, welcome to AIM."),
                                status(toc_status::signed_on, "Alice")}));
  EXPECT_TRUE(s.sim.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EarlyEndingBeforeInitDone,
    ::testing::Values(EarlyEnding{"PeerCloses", [](TocSession& s) { s.toc().close_from_peer(); }},
                      EarlyEnding{"Reset", [](TocSession& s) { s.toc().reset(10054); }},
                      EarlyEnding{"Signoff", [](TocSession& s) { s.toc().send(server_signoff()); }},
                      EarlyEnding{"UserDisconnects",
                                  [](TocSession& s) { toc_teardown(s.gw.toc); }}),
    [](const ::testing::TestParamInfo<EarlyEnding>& info) { return info.param.what; });

// However a connection ends before the sign-on answer has used the roasted password, it is
// overwritten where it was held, not only let go.
struct PasswordEnding {
  const char* what;
  bool connected;  // the socket connected before the ending
  void (*end)(TocSession& s);
};
void PrintTo(const PasswordEnding& e, std::ostream* os) { *os << e.what; }

class PasswordAtTheEnd : public ::testing::TestWithParam<PasswordEnding> {};

TEST_P(PasswordAtTheEnd, IsOverwritten) {
  TocSession s;
  toc_set_login(s.gw.toc, "alice", "passw0rd");  // roasted, too long to sit inside the string
  const std::string roasted = s.gw.toc.roasted_password;
  const char* held = s.gw.toc.roasted_password.data();
  toc_sign_on(s.gw.toc);
  if (GetParam().connected) {
    s.toc().accept_connect("127.0.0.1");
    s.sim.run_pending();
  }
  GetParam().end(s);
  s.sim.run_pending();
  EXPECT_FALSE(s.gw.toc.toc_socket->active() || s.gw.toc.toc_socket->connecting());
  ASSERT_TRUE(s.gw.toc.roasted_password.empty());
  ASSERT_EQ(s.gw.toc.roasted_password.data(), held);  // emptying keeps the buffer
  EXPECT_EQ(std::string(held, roasted.size()), std::string(roasted.size(), '\0'));
}

// The first two end before the socket connects, hence false; the rest end after it but before the
// server's SIGNON frame, whose answer would have used the password.
INSTANTIATE_TEST_SUITE_P(
    Endings, PasswordAtTheEnd,
    ::testing::Values(
        PasswordEnding{"Refused", false, [](TocSession& s) { s.toc().refuse_connect(10061); }},
        PasswordEnding{"HostNotFound", false, [](TocSession& s) { s.toc().refuse_connect(11001); }},
        PasswordEnding{"ErrorBeforeTheSignonFrame", true,
                       [](TocSession& s) { s.server_sends(server_data("ERROR:989")); }},
        PasswordEnding{"ResetDuringSignOn", true, [](TocSession& s) { s.toc().reset(10054); }},
        PasswordEnding{"PeerClosesDuringSignOn", true,
                       [](TocSession& s) { s.toc().close_from_peer(); }},
        PasswordEnding{"UserDisconnects", true, [](TocSession& s) { toc_teardown(s.gw.toc); }}),
    [](const ::testing::TestParamInfo<PasswordEnding>& info) { return info.param.what; });

// The opening goes on after a DISCONNECT typed meanwhile, and signs on with the password.
TEST(TocEndings, DisconnectWhileOpeningKeepsThePasswordForTheSignOn) {
  TocSession s;
  toc_set_login(s.gw.toc, "alice", "ai");
  toc_sign_on(s.gw.toc);
  toc_teardown(s.gw.toc);
  EXPECT_EQ(s.gw.toc.roasted_password, "0x3500");
}

TEST(TocEndings, NextConnectionAfterAPauseStartsUnpaused) {
  TocSession s;
  s.sign_on_with_buddies();
  s.server_sends(server_data("PAUSE"));
  // The connection ends while still paused, so no SIGN_ON has lifted the pause; the flag has to be
  // cleared by the end or by the next start.
  s.toc().close_from_peer();
  s.sim.run_pending();
  s.connect();
  EXPECT_FALSE(s.gw.toc.toc_paused);
  EXPECT_FALSE(s.gw.toc.config_loaded);
  EXPECT_TRUE(s.gw.toc.server_buddies.empty());
  EXPECT_EQ(s.toc().take_sent(), "FLAPON\r\n\r\n");
}

}  // namespace
