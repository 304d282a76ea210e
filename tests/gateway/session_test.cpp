// A user's session from start to end on the sim backend, as the README leads a newcomer
// through it: the buddy list edited, a server that never answers, nick completion in the
// channel, and where the words about a message to a buddy land.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gateway/started_gateway.h"
#include "tests/support/toc_frames.h"

namespace gateway_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

const std::string kHost = "aim.toc.gatelink";

std::string names_reply(const std::string& buddies) {
  return ":Gatelink 353 joe @ #CONTACT_LIST :@joe @Gatelink" + buddies;
}
const std::string kEndOfNames = ":Gatelink 366 joe #CONTACT_LIST :End";

class Session : public StartedGateway {
 protected:
  // A client registered as joe, a client that negotiated with CAP when `cap`.
  platform::sim::ConnectionPeer& client(bool cap = false) {
    first_tick();
    auto& c = irc().connect_client("127.0.0.1");
    sim.run_pending();
    c.send(cap ? "CAP LS 302\r\nNICK joe\r\nUSER joe 0 * :Joe\r\nCAP END\r\n"
               : "NICK joe\r\nUSER joe 0 * :Joe\r\n");
    sim.advance(1000);
    lines(c);
    return c;
  }

  Lines say(platform::sim::ConnectionPeer& c, const std::string& line) {
    c.send(line + "\r\n");
    sim.run_pending();
    return lines(c);
  }

  Lines server_says(platform::sim::ConnectionPeer& c, const std::string& message) {
    toc().send(server_data(message));
    sim.run_pending();
    return lines(c);
  }
};

// The buddy removed is gone from NAMES and WHOIS too, and comes back when added again.
TEST_F(Session, ABuddyRemovedAndAddedAgainJoinsAgain) {
  auto& c = client();
  sign_on(c);
  EXPECT_EQ(say(c, "NAMES #CONTACT_LIST"), (Lines{names_reply(" bob-AIM"), kEndOfNames}));

  EXPECT_EQ(
      say(c, "PRIVMSG #CONTACT_LIST :REMOVEBUDDY bob"),
      (Lines{notice("Removing buddy: \"bob\""), buddy_prefix("bob") + " PART #CONTACT_LIST"}));
  EXPECT_THAT(toc_commands(),
              ElementsAre("toc_remove_buddy bob", "toc_set_config \"m 1\ng Buddies\nb carol\n\""));
  EXPECT_EQ(say(c, "NAMES #CONTACT_LIST"), (Lines{names_reply(""), kEndOfNames}));
  EXPECT_EQ(say(c, "WHOIS bob-AIM"), (Lines{":Gatelink 401 joe bob-AIM :No such nick/channel"}));

  EXPECT_EQ(say(c, "PRIVMSG #CONTACT_LIST :ADDBUDDY bob"), (Lines{notice("Adding buddy: bob")}));
  EXPECT_THAT(toc_commands(), ElementsAre("toc_add_buddy bob",
                                          "toc_set_config \"m 1\ng Buddies\nb carol\nb bob\n\""));
  EXPECT_EQ(server_says(c, "UPDATE_BUDDY:bob:T:0:1000:0: O"),
            (Lines{buddy_prefix("bob") + " JOIN #CONTACT_LIST"}));
  EXPECT_EQ(say(c, "NAMES #CONTACT_LIST"), (Lines{names_reply(" bob-AIM"), kEndOfNames}));
  // A name the channel never showed parts nobody.
  EXPECT_EQ(say(c, "PRIVMSG #CONTACT_LIST :REMOVEBUDDY carol dave"),
            (Lines{notice("Removing buddy: \"carol dave\"")}));
}

// A server that accepts and never answers, and one whose connect never completes: after 30 s
// the user is told, and the status says so everywhere it is shown.
class SignOnTimeout : public Session, public ::testing::WithParamInterface<bool> {};

TEST_P(SignOnTimeout, EndsTheAttemptAfter30Seconds) {
  const bool accepted = GetParam();
  auto& c = client();
  say(c, "PRIVMSG #CONTACT_LIST :CONNECT alice secret");
  if (accepted) {
    toc().accept_connect("127.0.0.1");
    sim.run_pending();
    ASSERT_TRUE(gw.toc.toc_socket->active());
  }
  lines(c);
  const std::size_t alerts = tray_alerts().size();
  sim.advance(29'999);
  EXPECT_THAT(lines(c), IsEmpty());
  sim.advance(1);
  Lines expected{notice("The TOC server did not answer within 30 s."),
                 topic("Not connected to AIM")};
  if (accepted) expected.push_back(notice("Disconnected: 127.0.0.1"));
  EXPECT_EQ(lines(c), expected);
  EXPECT_FALSE(gw.toc.toc_socket->active());
  EXPECT_FALSE(gw.toc.toc_socket->connecting());
  EXPECT_EQ(gw.status_line.shown(), "Not connected to AIM");
  const std::vector<std::string> all = tray_alerts();
  EXPECT_THAT(std::vector<std::string>(all.begin() + static_cast<long>(alerts), all.end()),
              ElementsAre("Gate-link - Not connected to AIM"));
  // Nothing more comes of it, and the next CONNECT works as ever.
  sim.advance(120'000);
  EXPECT_THAT(lines(c), IsEmpty());
  say(c, "PRIVMSG #CONTACT_LIST :CONNECT alice secret");
  EXPECT_TRUE(gw.toc.toc_socket->connecting());
}

INSTANTIATE_TEST_SUITE_P(AcceptedOrNot, SignOnTimeout, ::testing::Bool(), [](const auto& info) {
  return info.param ? "Accepted" : "NeverConnected";
});

TEST_F(Session, ASignOnThatAnswersInTimeIsNotCutShort) {
  auto& c = client();
  say(c, "PRIVMSG #CONTACT_LIST :CONNECT alice secret");
  sim.advance(20'000);
  toc().accept_connect("127.0.0.1");
  sim.run_pending();
  toc().send(test_support::signon_frame(1));
  sim.advance(9'000);
  toc().send(server_data("SIGN_ON:TOC1.0") + server_data("NICK:Alice"));
  sim.advance(60'000);
  EXPECT_TRUE(gw.toc.signed_on);
  EXPECT_TRUE(gw.toc.toc_socket->active());
  EXPECT_EQ(lines(c).back(), topic("Connected to AIM as Alice"));
}

// What nick completion makes of a line in the channel is a message to that buddy, for every
// client; other text stays chat with nobody, and only a client that negotiated hears so.
TEST_F(Session, NickCompletionInTheChannelMessagesTheBuddy) {
  auto& c = client();
  sign_on(c);
  EXPECT_THAT(say(c, "PRIVMSG #CONTACT_LIST :bob-AIM: hi there"), IsEmpty());
  EXPECT_THAT(toc_commands(), ElementsAre("toc_send_im bob \"hi there\""));
  sim.advance(5000);
  EXPECT_THAT(say(c, "PRIVMSG #CONTACT_LIST :Carol-AIM, still there?"),
              IsEmpty());  // offline, a buddy still
  EXPECT_THAT(toc_commands(), ElementsAre("toc_send_im carol \"still there?\""));
  sim.advance(5000);
  for (const char* other : {"dave-AIM: hi", "hi bob-AIM: x", "bob-AIM:", "bob-AIM hi", "hello"})
    EXPECT_THAT(say(c, std::string("PRIVMSG #CONTACT_LIST :") + other), IsEmpty()) << other;
  EXPECT_THAT(toc_commands(), IsEmpty());
}

const std::string kNoChat =
    "Not sent: text typed here reaches nobody. Write to a buddy in a query, or begin the line with "
    "\"<nick>-AIM: \". Type HELP for the commands.";

TEST_F(Session, ANegotiatedClientIsToldWhereChannelTextWent) {
  auto& c = client(true);
  sign_on(c);
  EXPECT_THAT(say(c, "PRIVMSG #CONTACT_LIST :hello"), ElementsAre(notice(kNoChat)));
  EXPECT_THAT(say(c, "PRIVMSG #CONTACT_LIST :bob-AIM: hi"), IsEmpty());
  EXPECT_THAT(toc_commands(), ElementsAre("toc_send_im bob \"hi\""));
}

// The words about a message to a buddy: in the buddy's query, under the nick the user wrote
// to, for a client that negotiated; in the channel, as ever, for the host's own component.
struct WordCase {
  const char* what;
  bool signed_on;
  std::string typed;         // the PRIVMSG line
  std::string server_error;  // what the server answers, if anything
  Lines plain;
  Lines negotiated;
};
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.what; }

std::string query_notice(const std::string& nick, const std::string& text) {
  return ":" + nick + "-AIM!" + nick + "@" + kHost + " NOTICE joe :Gatelink: " + text;
}

const std::string kNotSignedOn =
    "Not sent: not signed on to AIM. Type CONNECT <screen name> <password> in #CONTACT_LIST first.";
const std::string kTooLong =
    "Not sent: a message of 8117 characters would take more than 4 instant messages.";

const WordCase kWordCases[] = {
    {"not_signed_on",
     false,
     "PRIVMSG Bob-AIM :hi",
     "",
     {notice(kNotSignedOn)},
     {query_notice("Bob", kNotSignedOn)}},
    {"too_long",
     true,
     "PRIVMSG Bob-AIM :" + std::string(8117, 'a'),
     "",
     {notice(kTooLong)},
     {query_notice("Bob", kTooLong)}},
    {"not_a_screen_name",
     true,
     "PRIVMSG bob_x-AIM :hi",
     "",
     {notice("Not sent: screen names have only letters, digits and spaces.")},
     {query_notice("bob_x", "Not sent: screen names have only letters, digits and spaces.")}},
    // The server names the buddy normalized; the answer goes where the user wrote.
    {"not_available",
     true,
     "PRIVMSG Dave-AIM :hi",
     "ERROR:901:dave",
     {notice("TOC Error: [ERROR: 901:dave] Not currently available."),
      buddy_prefix("dave") +
          " PRIVMSG joe :Gatelink: User not currently available (user offline?)"},
     {query_notice("Dave", "User not currently available (user offline?)")}},
};

class WordsAboutAMessage : public Session,
                           public ::testing::WithParamInterface<std::pair<WordCase, bool>> {};

TEST_P(WordsAboutAMessage, ReachTheClientWhereItLooks) {
  const auto& [c, cap] = GetParam();
  auto& cl = client(cap);
  if (c.signed_on) sign_on(cl);
  EXPECT_EQ(say(cl, c.typed), c.server_error.empty() ? (cap ? c.negotiated : c.plain) : Lines{});
  if (!c.server_error.empty()) {
    EXPECT_EQ(server_says(cl, c.server_error), cap ? c.negotiated : c.plain);
  }
}

std::vector<std::pair<WordCase, bool>> word_params() {
  std::vector<std::pair<WordCase, bool>> out;
  for (const auto& c : kWordCases)
    for (bool cap : {false, true}) out.emplace_back(c, cap);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, WordsAboutAMessage, ::testing::ValuesIn(word_params()),
                         [](const auto& info) {
                           return std::string(info.param.first.what) +
                                  (info.param.second ? "_negotiated" : "_plain");
                         });

}  // namespace
}  // namespace gateway_test
