// The one path of lines to the IRC client: sent, kept for later, or dropped, and the stamps
// and notices of the playback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "irc/accept.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "tests/support/sim_gateway_harness.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// With no client connected a line is stored, with exactly one it is sent, with two it is dropped.
// The tests set that state by calling connect_client() before or after they send. The constructor
// fixes the clock text, so that a stamp reads the same on each run, and wires the replay timer, so
// that time advanced in the simulation reaches replay_timer_fired.
class IrcOutput : public ::testing::Test {
 protected:
  IrcOutput() {
    h.sim.set_local_time_text("09:41:07");
    h.gw.irc.irc_nick = "joe";
    h.gw.irc.replay_timer->on_timer = [this] { replay_timer_fired(gw.irc); };
  }
  SimGatewayHarness h;
  // Declared after h because it refers into it: members are initialised in the order of their
  // declaration.
  TGateway& gw = h.gw;
};

// The expected line is built by hand next to the call that sends it, with its line end, since
// lines are stored with "\r\n" already added.
struct StoredCase {
  const char* name;
  std::string (*make)(TGateway&);  // sends one line, returns the line as stored
};

const StoredCase kStoredCases[] = {
    {"notice_is_stamped_before_line_end",
     [](TGateway& gw) {
       send_notice(gw.irc, "hello");
       return std::string(
           ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :hello [Recvd:09:41:07]\r\n");
     }},
    {"buddy_message_is_stamped",
     [](TGateway& gw) {
       send_line(gw.irc, irc_lines::buddy_message(gw.irc, "bob", "hi"));
       return ":bob-AIM!bob@" + std::string(irc_lines::kBuddyHost) +
              " PRIVMSG joe :hi [Recvd:09:41:07]\r\n";
     }},
    {"ctcp_line_gets_stamp_inside_the_ctcp_text",
     [](TGateway& gw) {
       // The stamp goes in before the closing \x01. Behind it, the stamp would fall outside the
       // text that the two \x01 bytes enclose.
       send_line(gw.irc, irc_lines::buddy_away(gw.irc, "bob"));
       return ":bob-AIM!bob@" + std::string(irc_lines::kBuddyHost) +
              " PRIVMSG #CONTACT_LIST :\x01"
              "ACTION is away. [Recvd:09:41:07]\x01\r\n";
     }},
    {"status_topic_is_not_stamped",
     [](TGateway& gw) {
       // The word after the prefix is TOPIC here, and a stamp would become part of the topic's own
       // text.
       set_status_topic(gw.irc, "Not connected to AIM");
       return std::string(":Gatelink TOPIC #CONTACT_LIST :Not connected to AIM\r\n");
     }},
    {"buddy_join_is_not_stamped",
     [](TGateway& gw) {
       send_line(gw.irc, irc_lines::buddy_join(gw.irc, "bob"));
       return ":bob-AIM!bob@" + std::string(irc_lines::kBuddyHost) + " JOIN #CONTACT_LIST\r\n";
     }},
    {"numeric_is_not_stamped",
     [](TGateway& gw) {
       send_numeric(gw.irc, "305", gw.irc.irc_nick, ":You have no longer marked as being away");
       return std::string(":Gatelink 305 joe :You have no longer marked as being away\r\n");
     }},
    {"pong_is_not_stamped",
     [](TGateway& gw) {
       send_line(gw.irc, irc_lines::pong(gw.irc, "abc"));
       return std::string(":Gatelink PONG Gatelink :abc\r\n");
     }},
    {"privmsg_only_counts_after_the_first_space",
     [](TGateway& gw) {
       // In a prefixed line the command follows the first space. Here the first space is followed
       // by "x", so the PRIVMSG in front of it does not earn the line a stamp.
       send_line(gw.irc, "PRIVMSG x :not a prefixed line");
       return std::string("PRIVMSG x :not a prefixed line\r\n");
     }},
    {"line_without_space_is_looked_at_from_its_start",
     [](TGateway& gw) {
       // There is no space to look behind, so this covers the search for one coming back empty:
       // the line gets its line end and nothing else.
       send_line(gw.irc, "PRIVMSG");
       return std::string("PRIVMSG\r\n");
     }},
    {"long_line_is_kept_whole",
     [](TGateway& gw) {
       const std::string text(300, 'x');
       send_line(gw.irc, irc_lines::buddy_message(gw.irc, "bob", text));
       return ":bob-AIM!bob@" + std::string(irc_lines::kBuddyHost) + " PRIVMSG joe :" + text +
              " [Recvd:09:41:07]\r\n";
     }},
    {"line_breaks_and_nul_from_outside_are_taken_out",
     [](TGateway& gw) {
       // The explicit length 7 takes in the final NUL, which a plain literal would end at. The
       // name comes out as "evil" and the text as "ab", so neither can start a second line.
       send_line(gw.irc, irc_lines::buddy_message(gw.irc, std::string("ev\r\nil\0", 7), "a\nb"));
       return ":evil-AIM!evil@" + std::string(irc_lines::kBuddyHost) +
              " PRIVMSG joe :ab [Recvd:09:41:07]\r\n";
     }},
};

class StoredLine : public IrcOutput, public ::testing::WithParamInterface<StoredCase> {};

// The case must run first, as it both sends the line and returns what to expect. The count is
// asserted before the contents, and both have to agree that one line was kept.
TEST_P(StoredLine, IsKeptAsExpectedWhileNoClientIsConnected) {
  const std::string expected = GetParam().make(gw);
  ASSERT_EQ(gw.irc.playback_count, 1);
  EXPECT_THAT(h.playback(), ElementsAre(expected));
}

// GoogleTest takes letters, digits and underscores in these names and needs them unique, so a new
// case needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Cases, StoredLine, ::testing::ValuesIn(kStoredCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IrcOutput, OneClientGetsTheLineAndNothingIsKept) {
  auto& client = h.connect_client();
  send_notice(gw.irc, "hello");
  // The seven bytes hold a CR, an LF and a NUL among ":END". They are taken out on the direct way
  // to a client too, not just when a line is stored.
  send_numeric(gw.irc, "376", gw.irc.irc_nick, std::string(":E\rN\nD\0", 7));
  // A line delivered at once has no [Recvd:] stamp, although the same notice gets one when it is
  // stored.
  EXPECT_EQ(client.take_received(),
            ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :hello\r\n"
            ":Gatelink 376 joe :END\r\n");
  EXPECT_EQ(gw.irc.playback_count, 0);
  EXPECT_THAT(h.playback(), IsEmpty());
}

TEST_F(IrcOutput, TwoConnectionsDropTheLine) {
  auto& first = h.connect_client();
  auto& second = h.connect_client();
  // The rest of the test means something only if the listener really counts both connections, so
  // it stops here otherwise.
  ASSERT_EQ(gw.irc.irc_listener->connection_count(), 2u);
  send_notice(gw.irc, "lost");
  send_numeric(gw.irc, "305", gw.irc.irc_nick, ":x");
  EXPECT_EQ(first.take_received(), "");
  EXPECT_EQ(second.take_received(), "");
  // Dropped means not stored either: a later replay would not bring these lines back.
  EXPECT_EQ(gw.irc.playback_count, 0);
}

TEST_F(IrcOutput, ReplaySendsTheStoredLinesInOrderBetweenItsNotices) {
  send_line(gw.irc, irc_lines::buddy_join(gw.irc, "bob"));
  send_line(gw.irc, irc_lines::buddy_message(gw.irc, "bob", "one"));
  set_status_topic(gw.irc, "Not connected to AIM");
  // A copy, taken before the replay, because the replay empties the playback that the expected
  // text is built from.
  const std::vector<std::string> stored = h.playback();
  ASSERT_EQ(stored.size(), 3u);

  auto& client = h.connect_client();
  replay_playback(gw.irc);
  // The stored lines go out exactly as they were kept, stamps and line ends included, so they are
  // joined here with nothing between them.
  EXPECT_EQ(client.take_received(),
            ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :Welcome back, heres what "
            "happened while you were disconnected:\r\n" +
                stored[0] + stored[1] + stored[2] +
                ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :End of playback.\r\n");
  EXPECT_EQ(gw.irc.playback_count, 0);
  EXPECT_THAT(h.playback(), IsEmpty());

  // Nothing is left after the first replay, so a second one is silent: neither line nor notice is
  // repeated.
  replay_playback(gw.irc);
  EXPECT_EQ(client.take_received(), "");
}

TEST_F(IrcOutput, ReplayWithNothingStoredSendsNoNotice) {
  auto& client = h.connect_client();
  replay_playback(gw.irc);
  EXPECT_EQ(client.take_received(), "");
}

TEST_F(IrcOutput, ReplayWithoutAClientKeepsTheLinesForTheNextOne) {
  send_line(gw.irc, irc_lines::buddy_message(gw.irc, "bob", "kept"));
  // With nobody to send to, the replay must leave the playback as it is. Clearing it here would
  // lose the line before the next client came.
  replay_playback(gw.irc);
  EXPECT_EQ(gw.irc.playback_count, 1);
  ASSERT_EQ(h.playback().size(), 1u);

  auto& client = h.connect_client();
  replay_playback(gw.irc);
  EXPECT_NE(client.take_received().find(" PRIVMSG joe :kept [Recvd:"), std::string::npos);
  EXPECT_EQ(gw.irc.playback_count, 0);
}

// ---------- the bound and the big replay ----------

std::string message_of(std::size_t i, std::size_t size) {
  // The number comes first, so a test can tell which message it found, and the colon keeps 1 from
  // matching 10. For example, message_of(12, 10) is "12:xxxxxxx". The size must have room for the
  // number and colon, as resize would cut them off.
  std::string text = std::to_string(i) + ":";
  text.resize(size, 'x');
  return text;
}

// Past 10,000 lines or 4 MB the oldest go first, and the replay begins by saying how many.
struct BoundCase {
  const char* name;
  std::size_t lines;
  std::size_t text_size;
  // How many lines must remain. The other lines - kept are the oldest and must be gone.
  std::size_t kept;
};
// GoogleTest finds this by the type of its argument and uses it to show the parameter by name.
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class PlaybackBound : public IrcOutput, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(PlaybackBound, KeepsTheNewestLines) {
  const auto& c = GetParam();
  for (std::size_t i = 0; i < c.lines; ++i)
    send_line(gw.irc, irc_lines::buddy_message(gw.irc, "bob", message_of(i, c.text_size)));
  ASSERT_EQ(h.playback().size(), c.kept);
  EXPECT_EQ(gw.irc.playback_count, static_cast<std::int32_t>(c.kept));
  // For the 3,000-byte case, 1,369 lines of 3,062 bytes make 4,191,878 bytes, and one more would
  // make 4,194,940, past 4 MB.
  EXPECT_LE(gw.irc.playback_bytes, kPlaybackMostBytes);
  // The oldest line left carries the number of lines dropped, since numbering starts at 0: with
  // 2,000 sent and 1,369 kept it is 631. The " :" in front ties the match to the start of the
  // text.
  EXPECT_NE(h.playback().front().find(" :" + std::to_string(c.lines - c.kept) + ":"),
            std::string::npos);
  EXPECT_NE(h.playback().back().find(" :" + std::to_string(c.lines - 1) + ":"), std::string::npos);

  auto& client = h.connect_client();
  replay_playback(gw.irc);
  h.sim.advance(1000);
  const std::string got = client.take_received();
  const std::string welcome =
      ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :Welcome back, heres what "
      "happened while you were disconnected:\r\n";
  const std::size_t dropped = c.lines - c.kept;
  const std::string told =
      dropped == 0
          ? ""
          : ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :" + std::to_string(dropped) +
                " older lines were dropped: at most 10000 lines or 4 MB are kept.\r\n";
  // Just the start of the output is compared: the welcome, then the count of dropped lines if
  // there were any. BigReplay compares a whole replay.
  EXPECT_EQ(got.substr(0, welcome.size() + told.size()), welcome + told);
}

// A line of 3,000 bytes of text is 3,062 with its prefix, stamp and line end: 4 MB hold 1,369.
INSTANTIATE_TEST_SUITE_P(Cases, PlaybackBound,
                         ::testing::Values(BoundCase{"under_both", 500, 10, 500},
                                           BoundCase{"more_lines_than_10000", 20'000, 10, 10'000},
                                           BoundCase{"more_bytes_than_4_mb", 2'000, 3000, 1'369}),
                         [](const auto& info) { return std::string(info.param.name); });

// 10,000 messages of 3 KB while no client is connected, then a client that reads: its socket
// never holds more than the replay's share, it is never cut off, and it gets every kept line
// in order, with the lines that come during the replay after it.
struct Reader {
  const char* name;
  std::size_t bytes;  // read each `every_ms`
  std::uint32_t every_ms;
};
void PrintTo(const Reader& r, std::ostream* os) { *os << r.name; }

class BigReplay : public IrcOutput, public ::testing::WithParamInterface<Reader> {};

TEST_P(BigReplay, ReachesAClientThatReadsWhole) {
  // These lines pass the byte bound long before the line bound: 1,369 stay and 8,631 are dropped,
  // the number in the notice expected below.
  for (std::size_t i = 0; i < 10'000; ++i)
    send_line(gw.irc, irc_lines::buddy_message(gw.irc, "bob", message_of(i, 3000)));
  const std::vector<std::string> kept = h.playback();

  auto& client = h.connect_client();
  // From here bytes pile up at the client until read_some() takes them, which makes the amount in
  // flight measurable.
  client.read_only_when_told();
  std::size_t most_waiting = 0;
  // Reads once, then schedules itself again. It has to capture by reference, because `read` is not
  // yet assigned while the lambda is being made. The waiting bytes are noted before each read,
  // when they are at their highest.
  std::function<void()> read = [&] {
    most_waiting = std::max(most_waiting, client.waiting());
    client.read_some(GetParam().bytes);
    h.sim.after(GetParam().every_ms, read);
  };
  h.sim.after(GetParam().every_ms, read);
  replay_playback(gw.irc);
  // The replay may hand over its first share at once, before any timed read has run, so that
  // moment is measured as well.
  most_waiting = std::max(most_waiting, client.waiting());
  // At 50 ms the slow reader can have taken at most five reads, 327,680 bytes of about 4 MB, so
  // this line arrives in mid-replay. It must still come after the end notice, and without a stamp.
  h.sim.after(50, [&] { send_line(gw.irc, irc_lines::buddy_message(gw.irc, "bob", "during")); });
  // Simulated time. The slow reader needs at least 64 reads of 64 KB, some 640 ms, so two minutes
  // leave ample room.
  h.sim.advance(120'000);

  EXPECT_TRUE(client.open());
  // The allowance of 4,096 bytes is more than one stored line of 3,062.
  EXPECT_LE(most_waiting, kReplayInFlight + 4096);
  std::string expected =
      ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :Welcome back, heres what "
      "happened while you were disconnected:\r\n:Gatelink!Gatelink@localhost PRIVMSG "
      "#CONTACT_LIST :8631 older lines were dropped: at most 10000 lines or 4 MB are kept.\r\n";
  for (const auto& line : kept) expected += line;
  expected += ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :End of playback.\r\n";
  expected += ":bob-AIM!bob@" + std::string(irc_lines::kBuddyHost) + " PRIVMSG joe :during\r\n";
  const std::string got = client.take_received();
  EXPECT_EQ(got.size(), expected.size());
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of 4 MB; the sizes are
  // checked separately above.
  EXPECT_TRUE(got == expected) << "the replay differs";
  EXPECT_TRUE(gw.irc.replay_queue.empty());
}

INSTANTIATE_TEST_SUITE_P(Readers, BigReplay,
                         ::testing::Values(Reader{"at_full_speed", 1 << 20, 1},
                                           Reader{"slowly", 64 * 1024, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// A client that goes in the middle of the replay: what it was not handed is kept for the next
// one, with what came meanwhile, stamped, behind it.
TEST_F(IrcOutput, AReplayCutShortByTheClientIsKeptForTheNext) {
  // 1,000 lines of 3,062 bytes are about 3 MB, within both bounds, so none is dropped and the
  // numbers start at 0.
  for (std::size_t i = 0; i < 1000; ++i)
    send_line(gw.irc, irc_lines::buddy_message(gw.irc, "bob", message_of(i, 3000)));
  auto& first = h.connect_client();
  first.read_only_when_told();
  replay_playback(gw.irc);
  // Sent with a client connected but its replay unfinished, so it has to wait behind the replay.
  // When that client goes, it must turn into a stored line and gain its stamp.
  send_line(gw.irc, irc_lines::buddy_message(gw.irc, "bob", "during"));
  first.read_some(100'000);
  const std::string seen = first.take_received();
  first.close();
  // Lets the gateway handle the close before "after" is sent, so that this line finds no client
  // and is stored.
  h.sim.run_pending();
  send_line(gw.irc, irc_lines::buddy_message(gw.irc, "bob", "after"));
  ASSERT_FALSE(h.playback().empty());
  EXPECT_NE(std::prev(h.playback().end(), 2)->find(" PRIVMSG joe :during [Recvd:09:41:07]"),
            std::string::npos);
  EXPECT_NE(h.playback().back().find(" PRIVMSG joe :after [Recvd:09:41:07]"), std::string::npos);

  auto& next = h.connect_client();
  replay_playback(gw.irc);
  h.sim.advance(100);
  const std::string got = next.take_received();
  // What was handed to the first client's socket went with it; the next gets the rest, in
  // order, each line once, through the last, then what came meanwhile.
  const std::size_t first_index = std::stoul(got.substr(got.find(" PRIVMSG joe :") + 14));
  // The number was read by skipping the 14 characters of " PRIVMSG joe :", and stoul stops at the
  // colon behind it. Above 0 means that the first client was handed at least one line.
  EXPECT_GT(first_index, 0u);
  EXPECT_EQ(seen.find(" PRIVMSG joe :" + std::to_string(first_index) + ":"), std::string::npos);
  std::size_t at = 0;
  for (std::size_t i = first_index; i < 1000; ++i) {
    // Each search starts where the previous line was found, so a line that is missing or out of
    // order fails the test.
    const std::size_t found = got.find(" PRIVMSG joe :" + std::to_string(i) + ":", at);
    ASSERT_NE(found, std::string::npos) << i;
    at = found;
  }
  EXPECT_LT(at, got.find(" PRIVMSG joe :during"));
  EXPECT_LT(got.find(" PRIVMSG joe :during"), got.find(" PRIVMSG joe :after"));
}

// A client that connects after one went in the middle of its replay gets nothing of that
// replay before it registers: the rest is kept for its welcome.
TEST_F(IrcOutput, AReplayLeftOverIsNotFedToTheNextConnection) {
  // Connections now go through irc_accept_connection, so the test covers what accepting a new
  // client does while lines of an earlier replay are left over.
  gw.irc.irc_listener->on_accept = [this](platform::ServerConnection& c) {
    irc_accept_connection(gw.irc, c);
  };
  for (std::size_t i = 0; i < 1000; ++i)
    send_line(gw.irc, irc_lines::buddy_message(gw.irc, "bob", message_of(i, 3000)));
  auto& first = h.connect_client();
  first.read_only_when_told();
  replay_playback(gw.irc);
  first.close();
  h.sim.run_pending();
  auto& next = h.connect_client();
  // Time enough for a replay timer left running by the first client to show itself by sending
  // something to this one.
  h.sim.advance(2000);
  EXPECT_EQ(next.take_received(), "");
  EXPECT_FALSE(h.playback().empty());
  // The rest must be back in the playback and not in the queue, from which a running replay sends.
  EXPECT_TRUE(gw.irc.replay_queue.empty());
}

// The nick is written into the line when it is built, so changing irc_nick before the replay does
// not readdress it: it still says joe.
TEST_F(IrcOutput, StoredLinesKeepTheNickOfTheClientThatHadGone) {
  send_line(gw.irc, irc_lines::buddy_message(gw.irc, "bob", "hi"));
  gw.irc.irc_nick = "newnick";
  auto& client = h.connect_client();
  replay_playback(gw.irc);
  EXPECT_NE(client.take_received().find(" PRIVMSG joe :hi [Recvd:"), std::string::npos);
}

TEST_F(IrcOutput, StatusTopicSetsTheLabelAndRaisesATrayAlertWhenTicked) {
  auto& client = h.connect_client();
  set_status_topic(gw.irc, "Connected to AIM as Bob");
  EXPECT_EQ(client.take_received(), ":Gatelink TOPIC #CONTACT_LIST :Connected to AIM as Bob\r\n");
  EXPECT_EQ(gw.status_line.shown(), "Connected to AIM as Bob");
  EXPECT_THAT(h.host->tray_alerts(), ElementsAre("Gate-link - Connected to AIM as Bob"));

  set_tray_alerts(gw, false);
  set_status_topic(gw.irc, "Not connected to AIM");
  EXPECT_EQ(gw.status_line.shown(), "Not connected to AIM");
  // The list still holds just the alert from before. With alerts switched off the label changed,
  // but no second alert was added.
  EXPECT_THAT(h.host->tray_alerts(), ElementsAre("Gate-link - Connected to AIM as Bob"));
}

// Two connections make the topic line undeliverable, yet the label and the alert do not depend on
// it. The topic is not stored for later either.
TEST_F(IrcOutput, StatusTopicUpdatesLabelAndAlertEvenWhenTheLineIsDropped) {
  h.connect_client();
  h.connect_client();
  set_status_topic(gw.irc, "Not connected to AIM");
  EXPECT_EQ(gw.status_line.shown(), "Not connected to AIM");
  EXPECT_THAT(h.host->tray_alerts(), ElementsAre("Gate-link - Not connected to AIM"));
  EXPECT_EQ(gw.irc.playback_count, 0);
}

}  // namespace

// ---------- the buddy nick ----------

// A buddy's nick is the screen name with only what an IRC nick may hold, capitals kept; every
// line that names a buddy carries it as nick and user, so a name the server formatted with
// spaces (or worse) still gives one prefix of one word.
TEST(BuddyNick, KeepsOnlyWhatANickMayHold) {
  // One literal below is split after its \x escapes because such an escape takes in all hex digits
  // that follow: "\x01c" would be read as a single character.
  struct {
    const char* screen_name;
    const char* nick;
  } const cases[] = {
      {"Erin Q", "ErinQ"},
      {"erinq", "erinq"},
      {" E r i n  Q ", "ErinQ"},
      {"x_[]\\`^{|}-9", "x_[]\\`^{|}-9"},
      {"bob@mac.com", "bobmaccom"},
      {"Bob-AIM!Bob@aim.toc.gatelink PRIVMSG joe :hi", "Bob-AIMBobaimtocgatelinkPRIVMSGjoehi"},
      {"a\r\nb\x01"
       "c\xE9"
       "d,e*f?g",
       "abcdefg"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(irc_lines::buddy_nick(c.screen_name), c.nick) << c.screen_name;
}

TEST(BuddyNick, EveryLineThatNamesABuddyUsesIt) {
  SimGatewayHarness h;
  h.gw.irc.irc_nick = "joe";
  // The builders work from a const state and only return text. They add no "\r\n"; that is put on
  // when a line is sent or stored.
  const irc_state& irc = h.gw.irc;
  const std::string prefix = ":ErinQ-AIM!ErinQ@aim.toc.gatelink";
  EXPECT_EQ(irc_lines::buddy_join(irc, "Erin Q"), prefix + " JOIN #CONTACT_LIST");
  EXPECT_EQ(irc_lines::buddy_part(irc, "Erin Q"), prefix + " PART #CONTACT_LIST");
  EXPECT_EQ(irc_lines::buddy_away(irc, "Erin Q"), prefix +
                                                      " PRIVMSG #CONTACT_LIST :\x01"
                                                      "ACTION is away.\x01");
  EXPECT_EQ(irc_lines::buddy_back(irc, "Erin Q"), prefix +
                                                      " PRIVMSG #CONTACT_LIST :\x01"
                                                      "ACTION is back.\x01");
  EXPECT_EQ(irc_lines::buddy_message(irc, "Erin Q", "a b: c"), prefix + " PRIVMSG joe :a b: c");
  EXPECT_EQ(irc_lines::buddy_not_available(irc, "Erin Q"),
            prefix + " PRIVMSG joe :Gatelink: User not currently available (user offline?)");
  // Our own name is text in the topic: its spaces stay.
  EXPECT_EQ(irc_lines::status_topic(irc, irc_lines::connected_status("Joe Q")),
            ":Gatelink TOPIC #CONTACT_LIST :Connected to AIM as Joe Q");
}
