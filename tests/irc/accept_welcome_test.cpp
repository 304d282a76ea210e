// Which connections the listener keeps, and the welcome a registered client gets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gatelink_version.h"
#include "irc/output.h"
#include "tests/irc/irc_fixture.h"

namespace irc_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kHost = "aim.toc.gatelink";

// ---------- the accept rule ----------

struct AcceptCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  bool local_client_first;  // a registered local client is connected already
  const char* address;
  // False covers two outcomes: accepted and then closed, or never accepted at all.
  // reaches_listener tells them apart.
  bool kept;
  std::string to_newcomer;       // all the newcomer hears before it is closed
  // The default lets most rows leave this field out; the two LAN rows end in false to set it.
  bool reaches_listener = true;  // only loopback peers do: the listener binds 127.0.0.1
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AcceptCase. Failures then show the row's name instead of its raw bytes.
void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }

std::string unauthorized(const std::string& address) {
  return notice("NOTE: Unauthorized IRC server connection attempt from: " + address);
}

const AcceptCase kAcceptCases[] = {
    {"local_alone_is_kept", false, "127.0.0.1", true, ""},
    {"second_local_is_told_and_closed", true, "127.0.0.1", false,
     "ERROR :Closing link: only one client at a time\r\n"},
    {"lan_alone_never_reaches_the_listener", false, "192.168.1.5", false, "", false},
    {"lan_beside_local_never_reaches_the_listener", true, "192.168.1.5", false, "", false},
    {"other_loopback_alone_gets_notice", false, "127.0.0.2", false, unauthorized("127.0.0.2")},
    {"other_loopback_beside_local_is_closed_silently", true, "127.0.0.2", false, ""},
};

// IrcTest is already a GoogleTest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class AcceptRule : public IrcTest, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(AcceptRule, KeepsOneLocalClientOnly) {
  const auto& c = GetParam();
  // Stays null when no client is connected beforehand; the checks at the end use it to tell the
  // two setups apart.
  ConnectionPeer* first = nullptr;
  if (c.local_client_first) {
    first = &registered("joe");
    // Half a line typed and capabilities asked for: a refused newcomer must take neither.
    exchange(*first, "CAP LS 302\r\nCAP END\r\nPING hal");
  } else {
    // A client that went away with half a line typed.
    auto& gone = registered("left-over");
    // Without a line ending the text stays in irc_buffer as an unfinished line.
    exchange(gone, "PRIVMSG bob-AIM :half a li");
    gone.close();
    h.sim.run_pending();
    // Closing a connection does not clear the nickname or the buffer. These are fatal checks
    // because the later ones compare against this leftover state and would prove nothing without
    // it.
    ASSERT_EQ(gw.irc.irc_nick, "left-over");
    ASSERT_EQ(gw.irc.irc_buffer.str(), "PRIVMSG bob-AIM :half a li");
  }

  auto& newcomer = connect(c.address);
  h.sim.run_pending();

  EXPECT_EQ(newcomer.accepted(), c.reaches_listener);
  EXPECT_EQ(newcomer.open(), c.kept);
  EXPECT_EQ(newcomer.received(), c.to_newcomer);
  // What a refused peer is told must not be kept for replay to the next client.
  EXPECT_THAT(h.playback(), IsEmpty());
  if (first) {
    // The client already there keeps its connection and its registration, and sees nothing.
    EXPECT_TRUE(first->open());
    EXPECT_EQ(first->received(), "");
    EXPECT_EQ(gw.irc.irc_nick, "joe");
    EXPECT_EQ(gw.irc.irc_listener->connection_count(), 1u);
    EXPECT_TRUE(gw.irc.cap_client);
    // Completes the half line from the setup: "PING hal" and "f" make "PING half", so a PONG with
    // "half" proves that the newcomer left the buffer alone.
    EXPECT_EQ(exchange(*first, "f\r\n"), ":Gatelink PONG Gatelink :half\r\n");
  } else if (c.kept) {
    // The leftovers of the previous client are dropped when a new one is kept, not when the old
    // one leaves.
    EXPECT_EQ(gw.irc.irc_nick, "");
    EXPECT_TRUE(gw.irc.irc_buffer.empty());
  } else {
    // A refused stranger changes nothing.
    EXPECT_EQ(gw.irc.irc_nick, "left-over");
    EXPECT_EQ(gw.irc.irc_buffer.str(), "PRIVMSG bob-AIM :half a li");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptRule, ::testing::ValuesIn(kAcceptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IrcTest, AcceptedClientGetsNothingUntilNick) {
  auto& client = connect();
  // USER and MODE are taken without an answer; it is NICK alone that sets off the registration
  // replies and the welcome.
  EXPECT_EQ(exchange(client, "USER joe 0 * :Joe\r\nMODE joe +i\r\n"), "");
  EXPECT_EQ(exchange(client, "NICK joe\r\n"),
            registration_replies("joe") + welcome_not_signed_on("joe"));
}

// ---------- the welcome ----------

TEST_F(IrcTest, WelcomeNotSignedOnIsExactlyTheseLines) {
  auto& client = connect();
  // The version line relies on joining adjacent literals, so GATELINK_VERSION must be a string
  // literal macro. ElementsAre also fixes the order and allows no extra line.
  EXPECT_THAT(
      split_lines(exchange(client, "NICK joe\r\n")),
      ElementsAre(
          ":Gatelink 003 joe :Welcome to the TOC gateway to AIM\r\n",
          ":Gatelink 004 joe Gatelink  v" GATELINK_VERSION " Gatelink-TOC-" GATELINK_VERSION "\r\n",
          ":Gatelink 376 joe :END\r\n", ":Gatelink 318 joe #CONTACT_LIST :End\r\n",
          ":joe!user@localhost JOIN #CONTACT_LIST\r\n",
          ":Gatelink 353 joe @ #CONTACT_LIST :@joe @Gatelink\r\n",
          ":Gatelink 366 joe #CONTACT_LIST :End\r\n", ":Gatelink 368 joe #CONTACT_LIST :End\r\n",
          ":Gatelink 315 joe #CONTACT_LIST :End\r\n",
          ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :Welcome to your \"Contact "
          "list\".\r\n",
          ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :Your buddies will \"join\" "
          "this channel when they log into AIM and will \"part\" when they sign off.\r\n",
          ":Gatelink TOPIC #CONTACT_LIST :Not connected to AIM\r\n",
          ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :Please type: \"CONNECT "
          "<aimusername> <aimpassword>\" to log into AIM.\r\n",
          ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :Type \"HELP\" for a "
          "listing of commands.\r\n"));
  EXPECT_EQ(gw.status_line.shown(), "Not connected to AIM");
  EXPECT_THAT(h.host->tray_alerts(), ElementsAre("Gate-link - Not connected to AIM"));
}

TEST_F(IrcTest, WelcomeSignedOnShowsTheNameAndOnlineBuddies) {
  // The signed-on state is set by hand, so no server connection is needed to get this form of the
  // welcome.
  gw.toc.signed_on = true;
  gw.toc.aim_name = "Bob";
  add_buddy_record("alice", "1000", "0", " O");
  add_buddy_record("carl", "0", "0", " O");      // offline: no line
  add_buddy_record("dora", "1200", "3", " OU");  // away: JOIN, then the away line
  auto& client = connect();
  const std::string got = exchange(client, "NICK joe\r\n");
  const std::string welcome_start =
      registration_replies("joe") + ":joe!user@localhost JOIN #CONTACT_LIST\r\n" +
      numeric("353", "joe", "@ #CONTACT_LIST :@joe @Gatelink") +
      numeric("366", "joe", "#CONTACT_LIST :End") + numeric("368", "joe", "#CONTACT_LIST :End") +
      numeric("315", "joe", "#CONTACT_LIST :End") + notice("Welcome to your \"Contact list\".") +
      notice(
          "Your buddies will \"join\" this channel when they log into AIM and will "
          "\"part\" when they sign off.");
  // Compared with the welcome before sign-on, the topic names the account and the CONNECT prompt
  // is absent. The literal is split after \x01 because the A and C of ACTION are hex digits and
  // would be read into the escape.
  EXPECT_EQ(got, welcome_start + crlf({":Gatelink TOPIC #CONTACT_LIST :Connected to AIM as Bob"}) +
                     notice("Type \"HELP\" for a listing of commands.") +
                     crlf({":alice-AIM!alice@" + kHost + " JOIN #CONTACT_LIST",
                           ":dora-AIM!dora@" + kHost + " JOIN #CONTACT_LIST",
                           ":dora-AIM!dora@" + kHost +
                               " PRIVMSG #CONTACT_LIST :\x01"
                               "ACTION is away.\x01"}));
  EXPECT_EQ(gw.status_line.shown(), "Connected to AIM as Bob");
}

// Away means a U at index 2 of the class, whatever else is there: "AOU" and " OU " have it, "AU"
// has its U at index 1, and "AO " has a space at index 2.
TEST_F(IrcTest, WelcomeTellsAwayByTheThirdCharacterOfTheClass) {
  gw.toc.signed_on = true;
  add_buddy_record("ann", "1000", "0", "AO ");   // three characters, none of them U: here
  add_buddy_record("bea", "1000", "0", " OU ");  // U third, four characters: away
  add_buddy_record("cid", "1000", "0", "AU");    // U second: here
  add_buddy_record("dan", "1000", "0", "AOU");
  auto& client = connect();
  const std::string got = exchange(client, "NICK joe\r\n");
  const std::string help = notice("Type \"HELP\" for a listing of commands.");
  // Fatal, because adding to npos wraps round: the substr below would then start at a wrong place
  // instead of failing clearly.
  ASSERT_NE(got.find(help), std::string::npos);
  auto join = [](const std::string& name) {
    return ":" + name + "-AIM!" + name + "@" + kHost + " JOIN #CONTACT_LIST";
  };
  auto away = [](const std::string& name) {
    return ":" + name + "-AIM!" + name + "@" + kHost +
           " PRIVMSG #CONTACT_LIST :\x01"
           "ACTION is away.\x01";
  };
  // Only the part after the help line is compared. Buddies come in the order they were added, and
  // an away line directly follows its own JOIN.
  EXPECT_EQ(got.substr(got.find(help) + help.size()),
            crlf({join("ann"), join("bea"), away("bea"), join("cid"), join("dan"), away("dan")}));
}

TEST_F(IrcTest, WelcomeReplaysWhatWasKeptOnce) {
  // No client is connected yet, so both lines are kept for replay. The notice comes back with the
  // time it was received, the JOIN exactly as sent.
  send_line(gw.irc, ":carl-AIM!carl@" + kHost + " JOIN #CONTACT_LIST");
  send_notice(gw.irc, "kept");
  auto& client = connect();
  const std::string got = exchange(client, "NICK joe\r\n");
  EXPECT_EQ(got, registration_replies("joe") + welcome_not_signed_on("joe") +
                     notice("Welcome back, heres what happened while you were disconnected:") +
                     crlf({":carl-AIM!carl@" + kHost + " JOIN #CONTACT_LIST"}) +
                     notice("kept [Recvd:12:00:00]") + notice("End of playback."));
  // Parted and rejoined: nothing is left to replay.
  const std::string again = exchange(client, "PART #CONTACT_LIST\r\n");
  EXPECT_EQ(again.find("Welcome back"), std::string::npos) << again;
}

TEST_F(IrcTest, PartOfTheChannelGivesTheWholeWelcomeAgainAfter250ms) {
  auto& client = registered("joe");
  ASSERT_THAT(h.host->tray_alerts(), ElementsAre("Gate-link - Not connected to AIM"));
  // Lower case on purpose: command and channel must match regardless of case, while the reply
  // spells both in capitals.
  client.send("part #contact_list :bye\r\n");
  h.sim.run_pending();
  // The PART first; the welcome only once the wait is over.
  EXPECT_EQ(h.sim.elapsed(), 251u);
  // Only the channel part of the welcome is repeated; the registration replies such as 003 and 004
  // are not sent again.
  EXPECT_EQ(client.take_received(),
            crlf({":joe!user@localhost PART #CONTACT_LIST"}) + welcome_not_signed_on("joe"));
  // The second alert belongs to the repeated welcome, although the text has not changed.
  EXPECT_THAT(h.host->tray_alerts(),
              ElementsAre("Gate-link - Not connected to AIM", "Gate-link - Not connected to AIM"));
}

TEST_F(IrcTest, PartLineComesBeforeTheWait) {
  auto& client = registered("joe");
  std::string seen_at_100;
  // Runs on the simulated clock at 100 ms, inside the 250 ms wait, and so catches what the client
  // has by then. It captures by reference, so both variables must live until exchange() has run.
  h.sim.after(100, [&] { seen_at_100 = client.received(); });
  exchange(client, "PART #CONTACT_LIST\r\n");
  EXPECT_EQ(seen_at_100, crlf({":joe!user@localhost PART #CONTACT_LIST"}));
}

TEST_F(IrcTest, PartOfAnotherChannelIsIgnored) {
  auto& client = registered("joe");
  EXPECT_EQ(exchange(client, "PART #other\r\n"), "");
  EXPECT_EQ(exchange(client, "PART\r\n"), "");
  // No time has passed on the simulated clock, so neither line started the wait that leads to a
  // new welcome.
  EXPECT_EQ(h.sim.elapsed(), 0u);
}

}  // namespace
}  // namespace irc_test
