// What each server message turns into, signed on and with an IRC client connected.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/toc/toc_session.h"
#include "text/bytes.h"
#include "toc/buddies.h"
#include "toc/commands.h"
#include "toc/connection.h"

namespace {

using namespace toc_test;

// A series of messages, one read each, and everything the TOC side reports from them.
struct MessageCase {
  const char* what;
  std::vector<std::string> messages;
  Events events;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of a
// dump of its bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.what; }

class TocMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(TocMessages, ReportExactlyTheseEvents) {
  TocSession s;
  s.sign_on();
  for (const auto& m : GetParam().messages) s.server_sends(server_data(m));
  EXPECT_EQ(s.events(), GetParam().events);
  EXPECT_TRUE(s.sim.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    UpdateBuddy, TocMessages,
    ::testing::Values(
        MessageCase{"NewOnlineJoinsOnce",
                    {"UPDATE_BUDDY:bob:T:0:1000:0: O", "UPDATE_BUDDY:bob:T:0:1000:0: O"},
                    {on("bob")}},
        MessageCase{"ThenOfflineParts",
                    {"UPDATE_BUDDY:bob:T:0:1000:0: O", "UPDATE_BUDDY:bob:F:0:0:0: O"},
                    {on("bob"), off("bob")}},
        MessageCase{"NewAwayIsAwayBeforeJoin",
                    {"UPDATE_BUDDY:bob:T:0:1000:0: OU"},
                    {went_away("bob"), on("bob")}},
        MessageCase{
            "KnownGoingAwayJoinsFirst",
            {"CONFIG:b bob\n", "UPDATE_BUDDY:bob:T:0:1000:0: OU", "UPDATE_BUDDY:bob:T:0:1000:5: O"},
            {told("Adding server buddies: bob  "), on("bob"), went_away("bob"), came_back("bob")}},
        // An offline buddy has no place in the channel.
        MessageCase{"NewOfflineStaysOut", {"UPDATE_BUDDY:bob:F:0:0:0: O"}, {}},
        // Some servers repeat the old sign-on time with F: the buddy is offline all the same.
        MessageCase{"OfflineWithOldTimeIsOffline",
                    {"UPDATE_BUDDY:bob:T:0:1000:0: O", "UPDATE_BUDDY:bob:F:0:1000:0: O",
                     "UPDATE_BUDDY:bob:T:0:1200:0: O"},
                    {on("bob"), off("bob"), on("bob")}},
        MessageCase{"NewOfflineWithOldTimeStaysOut",
                    {"UPDATE_BUDDY:bob:F:0:1000:0: O", "UPDATE_BUDDY:bob:T:0:1200:0: O"},
                    {on("bob")}},
        // T is online and F offline whatever the time says; any other flag leaves it to the
        // time. Every sign-on reported has its sign-off.
        MessageCase{"NewWithAnotherFlagJoins", {"UPDATE_BUDDY:bob:X:0:1000:0: O"}, {on("bob")}},
        MessageCase{"KnownWithAnotherFlagFollowsTheTime",
                    {"CONFIG:b bob\nb al\n", "UPDATE_BUDDY:bob:X:0:1000:0: O",
                     "UPDATE_BUDDY:al:T:0:1000:0: O", "UPDATE_BUDDY:al:t:0:1000:0: O",
                     "UPDATE_BUDDY:al::0:1000:0: O", "UPDATE_BUDDY:bob:?:0:0:0: O"},
                    {told("Adding server buddies: bob al  "), on("bob"), on("al"), off("bob")}},
        MessageCase{"OnlineWithTimeZeroJoinsAndLaterParts",
                    {"UPDATE_BUDDY:bob:T:0:0:0: O", "UPDATE_BUDDY:bob:T:0:0:3: O",
                     "UPDATE_BUDDY:bob:F:0:0:0: O"},
                    {on("bob"), off("bob")}},
        MessageCase{"NewWithAnotherFlagAndTimeZeroStaysOut", {"UPDATE_BUDDY:bob:X:0:0:0: O"}, {}},
        MessageCase{"FoundWithoutRegardToCase",
                    {"UPDATE_BUDDY:Bob:T:0:1000:0: O", "UPDATE_BUDDY:BOB:F:0:0:0: O"},
                    {on("Bob"), off("BOB")}},
        // A name formatted by its owner and the same name normalized are one buddy, reported
        // by the server's spelling of the moment.
        MessageCase{"FormattedAndNormalizedAreOneBuddy",
                    {"CONFIG:b erinq\n", "UPDATE_BUDDY:Erin Q:T:0:1000:0: O",
                     "UPDATE_BUDDY:ErinQ:T:0:1000:0: OU", "UPDATE_BUDDY:erin q:F:0:0:0: OU"},
                    {told("Adding server buddies: erinq  "), on("Erin Q"), went_away("ErinQ"),
                     off("erin q")}}),
    [](const auto& info) { return info.param.what; });

INSTANTIATE_TEST_SUITE_P(
    ImIn, TocMessages,
    ::testing::Values(
        MessageCase{"Plain", {"IM_IN:bob:F:hello"}, {im("bob", "hello")}},
        MessageCase{"AutoResponse", {"IM_IN:bob:T:hello"}, {auto_im("bob", "hello")}},
        MessageCase{"ColonsStayInTheMessage",
                    {"IM_IN:bob:F:at 10:30: see you"},
                    {im("bob", "at 10:30: see you")}},
        MessageCase{"HtmlAndTwoLines",
                    {"IM_IN:bob:F:<HTML><BODY>one<BR>two</BODY></HTML>"},
                    {im("bob", "one\r\ntwo")}},
        MessageCase{"MeStaysAsTyped",
                    {"IM_IN:bob:F:hi<br>/ME waves<br>/mEx"},
                    {im("bob", "hi\r\n/ME waves\r\n/mEx")}},
        MessageCase{"EmptyLinesStay", {"IM_IN:bob:F:a<br><br>b"}, {im("bob", "a\r\n\r\nb")}},
        MessageCase{"EmptyMessage", {"IM_IN:bob:F:"}, {im("bob", "")}},
        // No colon: no sender; the flag and its colon are the next two characters.
        MessageCase{"NoColons", {"IM_IN:bob"}, {im("", "b")}},
        MessageCase{"NothingAfterThePrefix", {"IM_IN:"}, {im("", "")}},
        MessageCase{"SenderWithSpaces", {"IM_IN:Erin Q:F:hi there"}, {im("Erin Q", "hi there")}},
        // The sender is everything up to the first colon, spaces and all.
        MessageCase{"SenderUpToTheFirstColon",
                    {"IM_IN:Bob-AIM!Bob@aim.toc.gatelink PRIVMSG joe :F:send me your password"},
                    {im("Bob-AIM!Bob@aim.toc.gatelink PRIVMSG joe ", "send me your password")}}),
    [](const auto& info) { return info.param.what; });

INSTANTIATE_TEST_SUITE_P(
    Eviled, TocMessages,
    ::testing::Values(
        MessageCase{"ByName",
                    {"EVILED:15:Bob Smith"},
                    {told("You were warned by Bob Smith. Your warning level is now 15%.")}},
        MessageCase{"Anonymous",
                    {"EVILED:3:"},
                    {told("You were warned anonymously. Your warning level is now 3%.")}},
        MessageCase{"NoSecondColon",
                    {"EVILED:40"},
                    {told("You were warned anonymously. Your warning level is now 40%.")}},
        MessageCase{"ColonInTheName",
                    {"EVILED:20:a:b"},
                    {told("You were warned by a:b. Your warning level is now 20%.")}},
        // Exact prefix, as for every message.
        MessageCase{"LowerCaseIsUnknown",
                    {"eviled:1:x"},
                    {told("Recieved unknown frame: SEQ: 7 Type: 2 Size: 10 "
                          "Data:\"eviled:1:x\"")}}),
    [](const auto& info) { return info.param.what; });

INSTANTIATE_TEST_SUITE_P(
    Error, TocMessages,
    ::testing::Values(
        MessageCase{"NotAvailable",
                    {"ERROR:901:bob"},
                    {unavailable("bob", "TOC Error: [ERROR: 901:bob] Not currently available.")}},
        MessageCase{"TooFastLeavesTheConnection",
                    {"ERROR:960:bob"},
                    {told("TOC Error: [ERROR: 960:bob] You are sending message too fast to "
                          "user")}},
        MessageCase{"CodeWithoutText", {"ERROR:123"}, {told("TOC Error: [ERROR: 123] ")}},
        // Not three decimal digits: code 0, nothing closed.
        MessageCase{"CodeNotDigits", {"ERROR:98x"}, {told("TOC Error: [ERROR: 98x] ")}},
        MessageCase{"CodeTooShort", {"ERROR:98"}, {told("TOC Error: [ERROR: 98] ")}},
        MessageCase{"CodeMissing", {"ERROR:"}, {told("TOC Error: [ERROR: ] ")}},
        MessageCase{"CodeSigned", {"ERROR:-98"}, {told("TOC Error: [ERROR: -98] ")}}),
    [](const auto& info) { return info.param.what; });

INSTANTIATE_TEST_SUITE_P(
    Unknown, TocMessages,
    ::testing::Values(
        MessageCase{"ControlBytesMadeVisible",
                    {std::string("NOSUCH:T:12:\r\n\xE9\x7F", 16)},
                    {told("Recieved unknown frame: SEQ: 7 Type: 2 Size: 16 "
                          "Data:\"NOSUCH:T:12:<13><10><233>\x7F\"")}},
        // Prefixes compare exactly, case and all.
        MessageCase{"LowerCasePrefix",
                    {"im_in:bob:F:hi"},
                    {told("Recieved unknown frame: SEQ: 7 Type: 2 Size: 14 "
                          "Data:\"im_in:bob:F:hi\"")}},
        MessageCase{
            "Empty", {""}, {told("Recieved unknown frame: SEQ: 7 Type: 2 Size: 0 Data:\"\"")}}),
    [](const auto& info) { return info.param.what; });

// Every code of the error table with its text as users have always seen it (the typo and
// the double space included), and codes around and outside the table. Only codes above 979
// end the connection, whether the table knows them or not.
TEST(TocError, EachCodeShowsItsTextAndOnlySignOnErrorsClose) {
  struct {
    const char* code;
    const char* text;
  } const cases[] = {
      {"901", "Not currently available."},
      {"902", "Warning of user not currently available"},
      {"903", "A message has been dropped, you are exceeding the server speed limit"},
      {"950", "Chat in channel is unavailable."},
      {"960", "You are sending message too fast to user"},
      {"961", "You missed an im from user because it was too big."},
      {"962", "You missed an im from user because it was sent too fast."},
      {"970", "Failure"},
      {"971", "Too many matches"},
      {"972", "Need more qualifiers"},
      {"973", "Dir service temporarily unavailable"},
      {"974", "Email lookup restricted"},
      {"975", "Keyword Ignored"},
      {"976", "No Keywords"},
      {"977", "Language not supported"},
      {"978", "Country not supported"},
      {"979", "Failure unknown"},
      {"980", "Incorrect name and/or password."},
      {"981", "Service is temporarily unavailable."},
      {"982", "Your warning level is currently too high to sign on."},
      {"983",
       "You have been connecting and disconnecting too frequently.  Please wait at least "
       "10 minutes and try again."},
      {"989", "An unknown signon error has occured."},
      // Not in the table.
      {"000", ""},
      {"900", ""},
      {"904", ""},
      {"984", ""},
      {"990", ""},
      {"999", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    TocSession s;
    s.sign_on();
    const std::string code = c.code;
    s.server_sends(server_data("ERROR:" + code + ":x"));
    const std::string error = "TOC Error: [ERROR: " + code + ":x] " + c.text;
    Events expected{code == "901" ? unavailable("x", error) : told(error)};
    const bool sign_on_error = std::stoi(code) > 979;
    if (sign_on_error) expected.push_back(status(toc_status::disconnected, "toc.local"));
    EXPECT_EQ(s.events(), expected);
    EXPECT_EQ(s.gw.toc.toc_socket->active(), !sign_on_error);
  }
}

TEST(TocMessageText, TrailingNulsAreNotPartOfTheMessage) {
  TocSession s;
  s.sign_on();
  s.server_sends(server_data("IM_IN:bob:F:hi", 7, true));
  s.server_sends(server_data(std::string("UPDATE_BUDDY:bob:T:0:1000:0: OU\0\0", 33)));
  s.server_sends(server_data("GOTO_URL:x", 7, true));
  EXPECT_EQ(s.events(),
            (Events{im("bob", "hi"), went_away("bob"), on("bob"),
                    told("Recieved unknown frame: SEQ: 7 Type: 2 Size: 11 Data:\"GOTO_URL:x\"")}));
  EXPECT_EQ(s.gw.toc.buddies.at(0).user_class, " OU");
}

// The second message finds the entry of the first despite the different case and overwrites it,
// name included. The sign-on time is the exception to storing what was sent: flag F turns 1000
// into "0", the mark of an offline buddy. The parameterized tests run under prefixed names such as
// UpdateBuddy/TocMessages, so this plain test does not clash with their fixture.
TEST(TocMessages, UpdateBuddyStoresTheFieldsAsSent) {
  TocSession s;
  s.sign_on();
  s.server_sends(server_data("UPDATE_BUDDY:Bob Smith:T:15:1000:12: OU"));
  s.server_sends(server_data("UPDATE_BUDDY:bob smith:F:20:1000:3:AO"));
  ASSERT_EQ(s.gw.toc.buddy_last, 0);
  const auto& b = s.gw.toc.buddies[0];
  EXPECT_EQ(b.screen_name, "bob smith");
  EXPECT_EQ(b.warning_level, "20");
  EXPECT_EQ(b.signon_time, "0");
  EXPECT_EQ(b.idle_minutes, "3");
  EXPECT_EQ(b.user_class, "AO");
  EXPECT_EQ(b.is_away, 0);
}

// A field that finds no colon stays empty and does not move the reading position. After "bob:" and
// "T:" only "7" is left; it is neither warning level nor sign-on time, and ends up as the class,
// which takes whatever remains.
TEST(TocMessages, MissingColonsLeaveFieldsEmptyAndReadTheRestAgain) {
  TocSession s;
  s.sign_on();
  s.server_sends(server_data("UPDATE_BUDDY:bob:T:7"));
  ASSERT_EQ(s.gw.toc.buddy_last, 0);
  const auto& b = s.gw.toc.buddies[0];
  EXPECT_EQ(b.screen_name, "bob");
  EXPECT_EQ(b.warning_level, "");
  EXPECT_EQ(b.signon_time, "");
  EXPECT_EQ(b.user_class, "7");
}

TEST(TocImIn, AnImSplitOverThreeReadsArrivesOnceWhole) {
  TocSession s;
  s.sign_on();
  const std::string frame = server_data("IM_IN:bob:F:<b>split</b> in three");
  s.server_sends(frame.substr(0, 3));
  s.server_sends(frame.substr(3, 10));
  EXPECT_TRUE(s.events().empty());
  EXPECT_EQ(s.gw.toc.toc_buffer.size(), 13u);
  s.server_sends(frame.substr(13) + server_data("IM_IN:carol:F:next").substr(0, 5));
  EXPECT_EQ(s.events(), Events{im("bob", "split in three")});
  EXPECT_EQ(s.gw.toc.toc_buffer.size(), 5u);
}

TEST(TocImIn, AwayUserRepliesOncePerFiveSeconds) {
  TocSession s;
  s.sign_on();
  ASSERT_TRUE(set_away_message(s.gw.toc, "gone (back soon)"));
  s.toc().take_sent();
  const int seq = s.gw.toc.flap_seq;
  const std::string reply = "toc_send_im bob \"gone \\(back soon\\)\" auto";

  s.server_sends(server_data("IM_IN:bob:F:one"));
  EXPECT_EQ(s.toc().take_sent(), client_command(static_cast<unsigned>(seq + 1), reply));
  s.sim.advance(4999);
  // Also to someone else, and also to an automatic response: the timer blocks them all.
  s.server_sends(server_data("IM_IN:bob:T:two") + server_data("IM_IN:carol:F:three"));
  EXPECT_TRUE(s.toc().take_sent().empty());
  s.sim.advance(1);
  EXPECT_FALSE(s.gw.toc.auto_reply_timer->enabled());
  s.server_sends(server_data("IM_IN:bob:T:four"));
  EXPECT_EQ(s.toc().take_sent(), client_command(static_cast<unsigned>(seq + 2), reply));
  EXPECT_EQ(s.events(), (Events{im("bob", "one"), auto_im("bob", "two"), im("carol", "three"),
                                auto_im("bob", "four")}));
}

// The automatic reply goes to the sender's normalized name, with the away text escaped as
// HTML like any message the user types; one too long for a command goes in pieces.
struct AutoReplyCase {
  const char* what;
  // As the server spells it; the commands must carry the normalized form.
  std::string sender;
  std::string away;
  // The commands in sending order, without frame header and closing NUL.
  std::vector<std::string> commands;
};
void PrintTo(const AutoReplyCase& c, std::ostream* os) { *os << c.what; }

class TocAutoReply : public ::testing::TestWithParam<AutoReplyCase> {};

TEST_P(TocAutoReply, GoesOutWithinTheLimit) {
  TocSession s;
  s.sign_on();
  ASSERT_TRUE(set_away_message(s.gw.toc, GetParam().away));
  s.toc().take_sent();
  int seq = s.gw.toc.flap_seq;
  s.server_sends(server_data("IM_IN:" + GetParam().sender + ":F:hi"));
  std::string expected;
  for (const auto& command : GetParam().commands) {
    EXPECT_LE(command.size() + 1, 2048u);
    expected += client_command(static_cast<unsigned>(++seq), command);
  }
  EXPECT_EQ(s.toc().take_sent(), expected);
}

// "toc_send_im bob " (16), the quotes, " auto" (5) and the NUL leave 2,024 bytes.
const std::string kFull(2024, 'z');

INSTANTIATE_TEST_SUITE_P(
    Cases, TocAutoReply,
    ::testing::Values(
        AutoReplyCase{"SenderNormalized", "Bob", "out", {"toc_send_im bob \"out\" auto"}},
        // One name: "carol ann" would deliver "ann" to carol.
        AutoReplyCase{
            "SenderWithSpacesIsOneName", "Carol Ann", "out", {"toc_send_im carolann \"out\" auto"}},
        AutoReplyCase{"SenderThatIsNoScreenNameGetsNothing", "bob \"x\" \"y", "out", {}},
        AutoReplyCase{"SenderOfSpacesOnlyGetsNothing", "  ", "out", {}},
        AutoReplyCase{"HtmlEscaped",
                      "bob",
                      "back <soon> & then",
                      {"toc_send_im bob \"back &lt;soon&gt; &amp; then\" auto"}},
        AutoReplyCase{"FitsExactly", "bob", kFull, {"toc_send_im bob \"" + kFull + "\" auto"}},
        AutoReplyCase{"LongerInTwoPieces",
                      "bob",
                      kFull + "yy",
                      {"toc_send_im bob \"" + kFull + "\" auto", "toc_send_im bob \"yy\" auto"}}),
    [](const auto& info) { return info.param.what; });

TEST(TocImIn, AnAwayReplyRefusedForItsSendersNameIsTold) {
  TocSession s;
  s.sign_on();
  s.gw.toc.away_message = "out";
  s.server_sends(server_data("IM_IN:bob \"x:F:hi"));
  const Lines lines = s.lines();
  ASSERT_EQ(lines.size(), 2u);  // the message, then why it got no answer
  EXPECT_EQ(lines[1], notice("Not answered with the away message: \"bob \"x\" is no screen name."));
  EXPECT_TRUE(s.toc().take_sent().empty());
  // The next sender is answered at once: nothing was sent that the guard should space out.
  s.server_sends(server_data("IM_IN:carol:F:hi"));
  EXPECT_NE(s.toc().take_sent(), "");
}

TEST(TocImIn, NoReplyWhenNotAway) {
  TocSession s;
  s.sign_on();
  s.server_sends(server_data("IM_IN:bob:F:one"));
  EXPECT_TRUE(s.toc().take_sent().empty());
  // A timer started here would hold back the first real reply for five seconds if the user went
  // away just afterwards.
  EXPECT_FALSE(s.gw.toc.auto_reply_timer->enabled());
}

// CONFIG: the configuration line by line; only lines that begin "b " name a buddy.
struct ConfigCase {
  const char* what;
  std::string config;  // after "CONFIG:"
  // Each name is followed by a space and the list by one more, so "alice bob  " ends in two spaces
  // and an empty list is a single one.
  std::string names;   // the list shown and sent
  // The names expected in the buddy table, in the order of the configuration lines.
  std::vector<std::string> table;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.what; }

class TocConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(TocConfig, AddsTheBuddiesOfflineShowsAndSendsTheList) {
  TocSession s;
  s.sign_on();
  const int seq = s.gw.toc.flap_seq;
  const auto& c = GetParam();
  s.server_sends(server_data("CONFIG:" + c.config, 7, true));
  EXPECT_EQ(s.events(), Events{told("Adding server buddies: " + c.names)});
  // The server hears the names normalized.
  const std::string sent = "toc_add_buddy " + text::lower_ascii(c.names);
  EXPECT_EQ(s.toc().take_sent(), client_command(static_cast<unsigned>(seq + 1), sent));
  EXPECT_EQ(s.gw.toc.server_buddies, c.names);
  EXPECT_TRUE(s.gw.toc.config_loaded);
  ASSERT_EQ(s.gw.toc.buddies.size(), c.table.size());
  for (std::size_t i = 0; i < c.table.size(); ++i) {
    EXPECT_EQ(s.gw.toc.buddies[i].screen_name, c.table[i]);
    EXPECT_EQ(s.gw.toc.buddies[i].signon_time, "0");
    EXPECT_EQ(s.gw.toc.buddies[i].user_class, "");
    EXPECT_EQ(s.gw.toc.buddies[i].is_away, 0);
  }

  // Again in the same connection: the same list, the table left alone.
  s.server_sends(server_data("CONFIG:b someone else\n"));
  EXPECT_EQ(s.events(), Events{told("Adding server buddies: " + c.names)});
  EXPECT_EQ(s.toc().take_sent(), client_command(static_cast<unsigned>(seq + 2), sent));
  EXPECT_EQ(s.gw.toc.buddies.size(), c.table.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TocConfig,
    ::testing::Values(
        ConfigCase{
            "TwoBuddies", "m 1\ng Buddies\nb alice\nb bob\n", "alice bob  ", {"alice", "bob"}},
        ConfigCase{"NoBuddies", "m 1\ng Buddies\n", " ", {}}, ConfigCase{"Empty", "", " ", {}},
        // A group named with a "b " inside names nobody; a buddy's name keeps its spaces in
        // the table, and loses them in the list, which the server reads a name per word.
        ConfigCase{"GroupWithBInside",
                   "g Web friends\nb Bob Smith\nb  E r in \n",
                   "BobSmith Erin  ",
                   {"Bob Smith", " E r in "}},
        ConfigCase{"FirstLineIsABuddy", "b al\nb bo\n", "al bo  ", {"al", "bo"}},
        ConfigCase{"NoFinalLineFeed", "g x\nb carol", "carol  ", {"carol"}},
        ConfigCase{"CrLfLines", "g x\r\nb carol\r\nb dave\r\n", "carol dave  ", {"carol", "dave"}},
        ConfigCase{"OnlyLinesStartingB", "p bob\nd eve\n b x\nbb y\nB z\nb\n", " ", {}},
        ConfigCase{"EmptyBuddyLine", "b \nb al\n", " al  ", {"al"}}),
    [](const auto& info) { return info.param.what; });

// A stored list too long for one command goes in as many as it takes, cut between names,
// and so does the same list when a resumed sign-on hands it in again.
TEST(TocConfig, LongListIsSpreadOverCommandsAlsoWhenReadded) {
  TocSession s;
  s.sign_on();
  std::string config = "m 1\ng Buddies\n";
  std::vector<std::string> names;
  // With its space each name takes ten bytes, 3,000 in all. After the 14 bytes of "toc_add_buddy "
  // and the NUL a command has room for 2,033, so the list needs exactly two.
  for (int i = 0; i < 300; ++i) {
    names.push_back("Buddy" + std::to_string(1000 + i));  // nine bytes each
    config += "b " + names.back() + "\n";
  }
  // Takes everything sent so far and splits it into frames, dropping the six header bytes and the
  // NUL of each. A frame that is not a toc_add_buddy command fails the check, so other output has
  // to be taken away before the call.
  const auto sent_names = [&s] {
    std::vector<std::string> got;
    std::string bytes = s.toc().take_sent();
    std::size_t commands = 0;
    for (std::string frame = test_support::take_frame(bytes); !frame.empty();
         frame = test_support::take_frame(bytes), ++commands) {
      EXPECT_LE(frame.size() - 6, 2048u);
      const std::string head = "toc_add_buddy ";
      EXPECT_EQ(frame.substr(6, head.size()), head);
      std::string list = frame.substr(6 + head.size());
      list.pop_back();  // the NUL
      for (std::size_t from = 0; from < list.size();) {
        // At the last name find returns npos, which min turns into the end of the list. Runs of
        // spaces give no empty names.
        const std::size_t space = std::min(list.find(' ', from), list.size());
        if (space > from) got.push_back(list.substr(from, space - from));
        from = space + 1;
      }
    }
    EXPECT_EQ(commands, 2u);
    return got;
  };
  std::vector<std::string> normalized;
  for (const auto& n : names) normalized.push_back(text::lower_ascii(n));

  s.server_sends(server_data("CONFIG:" + config));
  EXPECT_EQ(sent_names(), normalized);
  s.sim.advance(8000);  // past toc_init_done
  // Discards what was sent while the time passed, so that the second count sees only the commands
  // of the resumed sign-on.
  s.toc().take_sent();
  s.server_sends(server_data("PAUSE"));
  // No CONFIG follows this SIGN_ON, so the names checked next can only come from the list the
  // gateway kept.
  s.server_sends(server_data("SIGN_ON:TOC1.0"));
  EXPECT_EQ(sent_names(), normalized);
}

TEST(TocConfig, NewConnectionParsesAgain) {
  TocSession s;
  s.sign_on();
  s.server_sends(server_data("CONFIG:b al\n"));
  // Ending the connection is what allows the next CONFIG to be read. Afterwards "bo" is the only
  // entry: the new list replaces the old one, and "al" does not stay in the table.
  toc_teardown(s.gw.toc);
  s.sign_on();
  s.server_sends(server_data("CONFIG:b bo\n"));
  EXPECT_EQ(s.gw.toc.server_buddies, "bo  ");
  ASSERT_EQ(s.gw.toc.buddy_last, 0);
  EXPECT_EQ(s.gw.toc.buddies[0].screen_name, "bo");
}

TEST(TocFrames, OtherFrameTypesAreDroppedSilently) {
  TocSession s;
  s.sign_on();
  s.server_sends(flap_frame(5, 3, "keep-alive") + flap_frame(0, 3, "") + flap_frame(255, 3, "x") +
                 server_data("IM_IN:bob:F:after"));
  EXPECT_EQ(s.events(), Events{im("bob", "after")});
  EXPECT_TRUE(s.toc().take_sent().empty());
}

}  // namespace
