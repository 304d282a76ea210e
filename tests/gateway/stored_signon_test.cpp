// The stored sign-on of the Linux program: [Account] signs on at start and after the server
// drops the connection, on the schedule, and never after a wrong password, a sign-on elsewhere
// or DISCONNECT.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gatelink_version.h"
#include "gateway/settings.h"
#include "gateway/stored_signon.h"
#include "tests/gateway/started_gateway.h"
#include "tests/support/toc_frames.h"
#include "toc/encoding.h"

namespace gateway_test {
namespace {

const std::string kAccount =
    "[Settings]\r\nEdit1=toc.example\r\nEdit2=5190\r\n[Account]\r\nScreenName=Alice "
    "B\r\nPassword=secret\r\nAutoConnect=1\r\n";

class StoredSignon : public StartedGateway {
 public:
  using StartedGateway::toc;
  void run_pending() { sim.run_pending(); }

 protected:
  void start(const std::string& ini) {
    sim.set_ini_file(kSettingsFile, ini);
    attach_stored_signon(gw);
    first_tick();
  }
  // The server takes the connection and signs it on; returns the toc_signon command.
  std::string serve_sign_on() {
    EXPECT_TRUE(toc().connecting());
    toc().accept_connect("127.0.0.1");
    sim.run_pending();
    toc().take_sent();
    toc().send(test_support::signon_frame(1));
    sim.run_pending();
    std::string signon;
    for (const std::string& command : toc_commands())
      if (command.rfind("toc_signon ", 0) == 0) signon = command;
    toc().send(server_data("SIGN_ON:TOC1.0") + server_data("NICK:Alice B"));
    sim.advance(8000);  // past toc_init_done
    return signon;
  }
  // Whether a try comes within `ms`, looked at every 100 ms; the time it took.
  std::uint32_t try_within(std::uint32_t ms) {
    for (std::uint32_t waited = 0; waited <= ms; waited += 100) {
      if (toc().connecting()) return waited;
      sim.advance(100);
    }
    return 0xFFFFFFFFu;
  }
  std::vector<std::string> notices(platform::sim::ConnectionPeer& client) {
    std::vector<std::string> out;
    for (const std::string& line : lines(client))
      if (line.find(" PRIVMSG #CONTACT_LIST :") != std::string::npos)
        out.push_back(line.substr(line.find(" :") + 2));
    return out;
  }
};

class StoredSignonOff : public StoredSignon, public ::testing::WithParamInterface<const char*> {};

TEST_P(StoredSignonOff, NothingSignsOn) {
  start(GetParam());
  sim.advance(600'000);
  EXPECT_FALSE(toc().opened());
}

INSTANTIATE_TEST_SUITE_P(
    WithoutTheSectionOrWithAutoConnectOff, StoredSignonOff,
    ::testing::Values("[Settings]\r\nEdit2=5190\r\n",
                      "[Account]\r\nScreenName=alice\r\nPassword=secret\r\nAutoConnect=0\r\n",
                      "[Account]\r\nScreenName=alice\r\nPassword=secret\r\n",
                      "[Account]\r\nScreenName=alice\r\nPassword=secret\r\nAutoConnect=yes\r\n",
                      "[Account]\r\nPassword=secret\r\nAutoConnect=1\r\n"));

TEST_F(StoredSignon, SignsOnAtStartWithThePasswordReadForEachTry) {
  start(kAccount);
  const std::string signon = serve_sign_on();
  // One screen name: with its space kept, the server would read "b" as the password.
  EXPECT_EQ(signon, "toc_signon login.oscar.aol.com 5190 aliceb " +
                        roast_password("secret", "Tic/Toc") +
                        " english \"TAC:\\$Revision: " GATELINK_VERSION " \\$\"");
  EXPECT_TRUE(gw.toc.signed_on);
  EXPECT_TRUE(gw.toc.roasted_password.empty());

  // The file changed meanwhile: the next try reads it again.
  sim.set_ini_file(kSettingsFile,
                   "[Account]\r\nScreenName=Alice B\r\nPassword=newer\r\nAutoConnect=1\r\n");
  toc().close_from_peer();
  sim.run_pending();
  EXPECT_EQ(try_within(10'000), 10'000u);
  EXPECT_NE(serve_sign_on().find(" " + roast_password("newer", "Tic/Toc") + " "),
            std::string::npos);
}

TEST_F(StoredSignon, AStoredNameThatIsNoScreenNameIsNotSignedOnWith) {
  start("[Account]\r\nScreenName=al\"ice 1\r\nPassword=secret\r\nAutoConnect=1\r\n");
  EXPECT_FALSE(toc().opened());
  // Kept for the client, which hears it as it registers.
  const auto& kept = gw.irc.playback;
  EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [](const playback_entry& entry) {
    return entry.line.find(
               " :The stored screen name \"al\"ice 1\" is no screen name. Type CONNECT to sign "
               "on.") != std::string::npos;
  }));
}

// The rooms the user was in when the server dropped the connection are joined again once the
// stored sign-on has signed on again.
TEST_F(StoredSignon, SigningOnAgainAfterADropJoinsTheRoomsOfBefore) {
  start(kAccount);
  serve_sign_on();
  auto& client = registered_client();
  client.send("JOIN #Lobby\r\n");
  sim.run_pending();
  toc().send(server_data("CHAT_JOIN:1001:Lobby"));
  sim.run_pending();
  toc_commands();
  toc().close_from_peer();
  sim.run_pending();
  EXPECT_EQ(try_within(10'000), 10'000u);
  serve_sign_on();
  const std::vector<std::string> sent = toc_commands();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "toc_chat_join 4 \"Lobby\""), sent.end());
}

// The standalone program warns of keys the library does not know: every key read on the way
// from the start to a signed-on connection must be in the library's list.
TEST_F(StoredSignon, EveryKeyReadIsInTheListOfKnownKeys) {
  start(kAccount);
  serve_sign_on();
  ASSERT_FALSE(sim.ini_keys_read().empty());
  for (const auto& [section, key] : sim.ini_keys_read()) {
    const bool listed = std::any_of(
        std::begin(settings::kKnownKeys), std::end(settings::kKnownKeys),
        [&](const settings::known_key& k) { return section == k.section && key == k.key; });
    EXPECT_TRUE(listed) << "[" << section << "] " << key;
  }
}

TEST_F(StoredSignon, ADroppedConnectionIsTriedAgainAfter10s30s60sThenEvery5Minutes) {
  start(kAccount);
  serve_sign_on();
  auto& client = registered_client();
  toc().close_from_peer();
  sim.run_pending();
  const auto first = notices(client);
  EXPECT_NE(
      std::find(first.begin(), first.end(), "Connection to AIM lost: signing on again in 10 s."),
      first.end());

  for (const std::uint32_t delay : {10'000u, 30'000u, 60'000u, 300'000u, 300'000u}) {
    SCOPED_TRACE(delay);
    EXPECT_EQ(try_within(delay + 1000), delay);
    const auto said = notices(client);
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& n) {
      return n.rfind("Signing on again as Alice B (try ", 0) == 0;
    }));
    toc().refuse_connect();
    sim.run_pending();
  }
  // A try that gets through starts the schedule again.
  EXPECT_EQ(try_within(301'000), 300'000u);
  serve_sign_on();
  toc().reset();
  sim.run_pending();
  EXPECT_EQ(try_within(11'000), 10'000u);
}

struct Ending {
  const char* name;
  std::function<void(StoredSignon& test, platform::sim::ConnectionPeer& client)> end;
  bool tries_again;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class StoredSignonEnding : public StoredSignon, public ::testing::WithParamInterface<Ending> {};

TEST_P(StoredSignonEnding, TriesAgainOnlyAfterADrop) {
  start(kAccount);
  serve_sign_on();
  auto& client = registered_client();
  GetParam().end(*this, client);
  sim.run_pending();
  EXPECT_FALSE(gw.toc.toc_socket->active());
  EXPECT_EQ(try_within(600'000) != 0xFFFFFFFFu, GetParam().tries_again);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, StoredSignonEnding,
    ::testing::Values(
        Ending{"WrongPassword", [](auto& t, auto&) { t.toc().send(server_data("ERROR:980")); },
               false},
        Ending{"SignedOnElsewhere",
               [](auto& t, auto&) { t.toc().send(test_support::flap_frame(4, 9, "")); }, false},
        Ending{"Disconnect",
               [](auto&, auto& c) { c.send("PRIVMSG #CONTACT_LIST :DISCONNECT\r\n"); }, false},
        Ending{"TheUsersOwnConnect",
               [](auto& t, auto& c) {
                 c.send("PRIVMSG #CONTACT_LIST :CONNECT carol pw\r\n");
                 t.run_pending();
                 t.toc().close_from_peer();
               },
               false},
        Ending{"ServiceUnavailable", [](auto& t, auto&) { t.toc().send(server_data("ERROR:981")); },
               true},
        Ending{"ServerClosed", [](auto& t, auto&) { t.toc().close_from_peer(); }, true},
        Ending{"Reset", [](auto& t, auto&) { t.toc().reset(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoredSignon, DisconnectWhileWaitingEndsTheTrying) {
  start(kAccount);
  serve_sign_on();
  auto& client = registered_client();
  toc().close_from_peer();
  sim.run_pending();
  sim.advance(5000);
  client.send("PRIVMSG #CONTACT_LIST :DISCONNECT\r\n");
  sim.run_pending();
  EXPECT_EQ(try_within(600'000), 0xFFFFFFFFu);
}

// Every connect takes 14 s: longer than the first retry's wait, well within the sign-on's
// timeout. Each is one try under way, never a drop, and each change of the stored sign-on's
// state is told.
TEST_F(StoredSignon, AConnectThatTakes14SecondsIsATryNotADrop) {
  start(kAccount);
  auto& client = registered_client();
  sim.advance(13'000);
  ASSERT_TRUE(toc().connecting());
  serve_sign_on();
  EXPECT_TRUE(gw.toc.signed_on);
  EXPECT_EQ(toc().open_count(), 1);
  const auto at_start = notices(client);
  EXPECT_EQ(std::count(at_start.begin(), at_start.end(),
                       "Signing on as Alice B with the stored account..."),
            0)
      << "told before the client registered";

  toc().close_from_peer();
  sim.run_pending();
  EXPECT_EQ(try_within(10'000), 10'000u);
  sim.advance(14'000);
  serve_sign_on();
  EXPECT_TRUE(gw.toc.signed_on);
  EXPECT_EQ(toc().open_count(), 2);
  const auto said = notices(client);
  EXPECT_NE(
      std::find(said.begin(), said.end(), "Connection to AIM lost: signing on again in 10 s."),
      said.end());
  EXPECT_NE(std::find(said.begin(), said.end(), "Signing on again as Alice B (try 1)..."),
            said.end());
  // The schedule starts again after a try that got through.
  toc().close_from_peer();
  sim.run_pending();
  EXPECT_EQ(try_within(11'000), 10'000u);
}

// The user's own CONNECT or DISCONNECT ends the stored trying until the next start, and says
// so: a later drop, or the user's own connect failing, brings no stored sign-on back.
struct UserCommand {
  const char* name;
  const char* line;
};
void PrintTo(const UserCommand& c, std::ostream* out) { *out << c.name; }

class StoredSignonUser : public StoredSignon, public ::testing::WithParamInterface<UserCommand> {};

TEST_P(StoredSignonUser, EndsTheStoredTryingWithANotice) {
  start(kAccount);
  serve_sign_on();
  auto& client = registered_client();
  client.send(std::string(GetParam().line) + "\r\n");
  sim.run_pending();
  const auto said = notices(client);
  EXPECT_NE(std::find(said.begin(), said.end(),
                      "The stored account does not sign on again until the next start: the "
                      "connection is yours."),
            said.end());
  if (gw.toc.toc_socket->active()) toc().close_from_peer();
  sim.run_pending();
  // The user's connect to bob, refused.
  client.send("PRIVMSG #CONTACT_LIST :CONNECT bob pw\r\n");
  sim.run_pending();
  if (toc().connecting()) toc().refuse_connect();
  sim.run_pending();
  EXPECT_EQ(try_within(600'000), 0xFFFFFFFFu);
  EXPECT_NE(gw.toc.login_name, normalize_name("Alice B"));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StoredSignonUser,
    ::testing::Values(UserCommand{"Disconnect", "PRIVMSG #CONTACT_LIST :DISCONNECT"},
                      UserCommand{"Connect", "PRIVMSG #CONTACT_LIST :CONNECT bob pw"}),
    [](const auto& info) { return std::string(info.param.name); });

// A try that never gets an answer ends after the sign-on's timeout and is tried again as after a
// drop.
TEST_F(StoredSignon, ATryTheServerNeverAnswersIsTriedAgain) {
  start(kAccount);
  auto& client = registered_client();  // 1 s
  toc().accept_connect("127.0.0.1");
  sim.run_pending();
  sim.advance(28'999);
  EXPECT_TRUE(gw.toc.toc_socket->active());
  sim.advance(1);
  EXPECT_FALSE(gw.toc.toc_socket->active());
  const auto said = notices(client);
  EXPECT_NE(std::find(said.begin(), said.end(), "The TOC server did not answer within 30 s."),
            said.end());
  EXPECT_NE(
      std::find(said.begin(), said.end(), "Connection to AIM lost: signing on again in 10 s."),
      said.end());
  EXPECT_EQ(try_within(10'000), 10'000u);
}

}  // namespace
}  // namespace gateway_test
