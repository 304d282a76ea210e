// Cutting the client's bytes into lines, recognising each line, registration, QUIT, CAP and
// the instant messages to buddies with their pacing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "irc/dispatcher.h"
#include "toc/pacing.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "tests/irc/irc_fixture.h"

namespace irc_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string pong(const std::string& token) { return ":Gatelink PONG Gatelink :" + token + "\r\n"; }

// ---------- cutting lines ----------

TEST_F(IrcTest, TwoLinesInOneReadAreBothAnswered) {
  auto& client = registered();
  EXPECT_EQ(exchange(client, "PING a\r\nPING b\r\n"), pong("a") + pong("b"));
}

TEST_F(IrcTest, LineSplitOverReadsIsAnsweredWhenItsLineFeedArrives) {
  auto& client = registered();
  EXPECT_EQ(exchange(client, "PING a"), "");
  EXPECT_EQ(exchange(client, "bc\r"), "");  // a CR alone ends no line
  EXPECT_EQ(exchange(client, "\nPI"), pong("abc"));
  EXPECT_EQ(exchange(client, "NG d\n"), pong("d"));
}

TEST_F(IrcTest, LineFeedAloneAndCarriageReturnsAnywhere) {
  auto& client = registered();
  EXPECT_EQ(exchange(client, "PING lf\n"), pong("lf"));
  EXPECT_EQ(exchange(client, "PING x\ry\r\r\n"), pong("xy"));
  EXPECT_EQ(exchange(client, "\r\n\n"), "");  // empty lines: nothing
}

TEST_F(IrcTest, PartialLineOfAClientThatLeftDoesNotReachTheNextClient) {
  auto& first = registered("joe");
  exchange(first, "PRIVMSG #CONTACT_LIST :CONNECT bob sec");
  first.close();
  h.sim.run_pending();
  auto& next = connect();
  // Without the fresh buffer this would read "...CONNECT bob secNICK ann".
  EXPECT_EQ(exchange(next, "NICK ann\r\n"),
            registration_replies("ann") + welcome_not_signed_on("ann"));
  EXPECT_EQ(gw.toc.login_name, "");
  EXPECT_EQ(h.toc().open_count(), 0);
}

// A client that sends without a line feed: the line keeps its first MB, the rest is dropped
// as it comes up to its line feed, and the user hears of it once. The buffer never holds
// much more than that MB.
TEST_F(IrcTest, LineWithoutALineFeedIsCappedAtOneMegabyte) {
  constexpr std::size_t kMB = 1024 * 1024;
  auto& client = registered();
  const std::string too_long =
      notice("Line too long: only its first 1048576 bytes are kept, the rest is dropped.");
  std::string got = exchange(client, "PING a\r\nPING ");
  std::size_t largest = 0;
  for (int i = 0; i < 3 * 16; ++i) {  // 3 MB in reads of 64 KB
    got += exchange(client, std::string(64 * 1024, static_cast<char>('b' + i % 3)));
    largest = std::max(largest, gw.irc.irc_buffer.size());
  }
  EXPECT_EQ(got, pong("a") + too_long);
  EXPECT_LE(largest, kMB);

  std::string token(kMB - 5, 'b');  // the line's first MB, less "PING "
  for (std::size_t i = 0; i < token.size(); ++i)
    token[i] = static_cast<char>('b' + i / (64 * 1024) % 3);
  const std::string answer = exchange(client, "still the same line\r\nPING c\r\n");
  EXPECT_EQ(answer.size(), pong(token).size() + pong("c").size());
  EXPECT_TRUE(answer == pong(token) + pong("c"));
  EXPECT_TRUE(gw.irc.irc_buffer.empty());

  // The next overlong line is told of again.
  EXPECT_EQ(exchange(client, std::string(kMB + 1, 'x')), too_long);
  EXPECT_EQ(exchange(client, "y\nPING d\n"), pong("d"));
}

// ---------- the order of recognition ----------

std::string pattern_of(const irc_dispatch_entry& entry) {
  return (entry.in_channel ? "PRIVMSG #CONTACT_LIST :" : "") + std::string(entry.prefix);
}

// First match wins, so an entry without a further condition whose pattern begins a later
// entry's pattern would take all of that entry's lines.
TEST(DispatchTable, NoKindOfLineIsHiddenBehindAnEarlierOne) {
  const auto table = irc_dispatch_table();
  for (std::size_t later = 0; later < table.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      if (table[earlier].applies) continue;
      EXPECT_FALSE(pattern_of(table[later]).starts_with(pattern_of(table[earlier])))
          << pattern_of(table[later]) << " behind " << pattern_of(table[earlier]);
    }
  }
}

// ---------- registration ----------

TEST_F(IrcTest, NickInLowerCaseRegistersOnce) {
  auto& client = connect();
  EXPECT_EQ(exchange(client, "nick joe\r\n"),
            registration_replies("joe") + welcome_not_signed_on("joe"));
  EXPECT_EQ(gw.irc.irc_nick, "joe");
  EXPECT_EQ(exchange(client, "NICK other\r\n"), "");
  EXPECT_EQ(gw.irc.irc_nick, "joe");
}

TEST_F(IrcTest, NickIsTakenAsItStands) {
  auto& client = connect();
  exchange(client, "NICK :joe\r\n");
  EXPECT_EQ(gw.irc.irc_nick, ":joe");
}

TEST_F(IrcTest, EveryNewConnectionRegistersAgain) {
  auto& first = registered("joe");
  first.close();
  h.sim.run_pending();
  auto& second = connect();
  EXPECT_EQ(gw.irc.irc_nick, "");
  EXPECT_EQ(exchange(second, "NICK ann\r\n"),
            registration_replies("ann") + welcome_not_signed_on("ann"));
}

// ---------- capability negotiation ----------

const std::string kOffered = ":Gatelink CAP * LS :away-notify server-time message-tags";

TEST_F(IrcTest, CapabilityNegotiationAnswersLsAndReqAndGets001) {
  auto& client = connect();
  EXPECT_EQ(exchange(client, "CAP LS 302\r\n"), crlf({kOffered}));
  EXPECT_EQ(exchange(client, "cap ls\r\n"), crlf({kOffered}));
  EXPECT_EQ(exchange(client, "CAP REQ :multi-prefix sasl\r\n"),
            crlf({":Gatelink CAP * NAK :multi-prefix sasl"}));
  EXPECT_EQ(exchange(client, "CAP END\r\nCAP LIST\r\nCAP\r\n"), crlf({":Gatelink CAP * LIST :"}));
  EXPECT_EQ(exchange(client, "NICK joe\r\nUSER joe 0 * :Joe\r\n"),
            cap_registration_replies("joe") + cap_welcome_not_signed_on("joe"));
  EXPECT_EQ(exchange(client, "CAP REQ away-notify\r\nCAP LIST\r\n"),
            crlf({":Gatelink CAP joe ACK :away-notify", ":Gatelink CAP joe LIST :away-notify"}));
}

// While the client negotiates, its NICK is taken but nothing of the welcome is sent: today's
// clients read a 001 before CAP END as "no capability granted".
TEST_F(IrcTest, RegistrationWaitsForCapEnd) {
  auto& client = connect();
  EXPECT_EQ(exchange(client, "CAP LS 302\r\nNICK joe\r\nUSER joe 0 * :Joe\r\n"), crlf({kOffered}));
  EXPECT_EQ(exchange(client, "PING :x\r\n"), crlf({":Gatelink PONG Gatelink :x"}));
  EXPECT_EQ(gw.irc.irc_nick, "joe");
  h.sim.set_utc_time_ms(1798804800000 + 1234);  // 2027-01-01T12:00:01.234Z
  EXPECT_EQ(exchange(client, "CAP REQ :server-time\r\n"),
            crlf({"@time=2027-01-01T12:00:01.234Z :Gatelink CAP * ACK :server-time"}));
  const std::string tag = "@time=2027-01-01T12:00:01.234Z ";
  std::string expected;
  for (const auto& line :
       split_lines(cap_registration_replies("joe") + cap_welcome_not_signed_on("joe")))
    expected += tag + line;
  EXPECT_EQ(exchange(client, "CAP END\r\n"), expected);
  EXPECT_EQ(exchange(client, "CAP END\r\n"), "") << "registered once";
}

TEST_F(IrcTest, CapabilityMarkIsClearedForTheNextConnection) {
  auto& first = connect();
  exchange(first, "CAP LS 302\r\nCAP END\r\n");
  EXPECT_TRUE(gw.irc.cap_client);
  first.close();
  h.sim.run_pending();
  auto& second = connect();
  EXPECT_FALSE(gw.irc.cap_client);
  EXPECT_EQ(exchange(second, "NICK joe\r\n"),
            registration_replies("joe") + welcome_not_signed_on("joe"));
}

// ---------- the recognition table ----------

struct RecognitionCase {
  const char* name;
  const char* line;
  std::string expected;  // what the registered client "joe" receives
};
void PrintTo(const RecognitionCase& c, std::ostream* os) { *os << c.name; }

const RecognitionCase kRecognitionCases[] = {
    {"whois", "WHOIS bob", numeric("401", "joe", "bob-AIM :No such nick/channel")},
    {"whois_lower_no_space", "whoisbob", numeric("401", "joe", "ob-AIM :No such nick/channel")},
    {"ison", "ison bob-AIM", numeric("303", "joe", ":")},
    {"ping", "ping :abc", pong(":abc")},
    {"help", "PRIVMSG #CONTACT_LIST :HELP", help_lines()},
    {"help_lower", "privmsg #contact_list :help", help_lines()},
    {"help_followed_by_more_letters", "PRIVMSG #CONTACT_LIST :Help me", help_lines()},
    {"disconnect_not_connected", "PRIVMSG #CONTACT_LIST :disconnect", ""},
    {"second_nick", "NICK other", ""},
    {"part_other_channel", "PART #other", ""},
    {"addbuddy", "PRIVMSG #CONTACT_LIST :addbuddy alice",
     notice("Temporarily adding buddy: alice")},
    {"addbuddyx_is_addbuddy", "PRIVMSG #CONTACT_LIST :ADDBUDDYX y",
     notice("Temporarily adding buddy:  y")},
    {"removebuddy", "PRIVMSG #CONTACT_LIST :RemoveBuddy bob",
     notice("Temporarily removing buddy: \"bob\"")},
    {"permit", "PRIVMSG #CONTACT_LIST :PERMIT bob", notice("Permitting buddy: bob")},
    {"deny", "PRIVMSG #CONTACT_LIST :DENY bob", notice("Denying buddy: bob")},
    // Not signed on: no saved list to show yet.
    {"buddies", "PRIVMSG #CONTACT_LIST :buddies",
     notice("No saved buddy list yet: the server sends it at sign-on.")},
    {"warn", "PRIVMSG #CONTACT_LIST :Warn bob", notice("Warning bob.")},
    {"warn_anon", "PRIVMSG #CONTACT_LIST :WARN bob ANON", notice("Warning bob anonymously.")},
    {"warn_without_name", "PRIVMSG #CONTACT_LIST :WARN", notice("Usage: WARN <buddy> [anon]")},
    {"warn_with_another_word", "PRIVMSG #CONTACT_LIST :WARN bob now",
     notice("Usage: WARN <buddy> [anon]")},
    {"warn_not_a_screen_name", "PRIVMSG #CONTACT_LIST :WARN b$b",
     notice("Not sent: screen names have only letters, digits and spaces.")},
    {"away", "away :gone", numeric("306", "joe", ":You have been marked as being away")},
    {"back", "AWAY", numeric("305", "joe", ":You have no longer marked as being away")},
    {"channel_text", "PRIVMSG #CONTACT_LIST :hello", ""},
    {"channel_text_without_colon", "PRIVMSG #CONTACT_LIST hello", ""},
    {"bare_quit", "QUIT", ""},
    {"user", "USER joe 0 * :Joe", ""},
    {"join", "JOIN #CONTACT_LIST", ""},
    {"notice", "NOTICE bob-AIM :hi", ""},
    {"pong", "PONG :Gatelink", ""},
    {"short_lines", "P", ""},
    {"ping_without_space", "PING", ""},
    {"ison_without_space", "ISON", ""},
};

class Recognition : public IrcTest, public ::testing::WithParamInterface<RecognitionCase> {};

TEST_P(Recognition, AnswersExactly) {
  auto& client = registered("joe");
  EXPECT_EQ(exchange(client, std::string(GetParam().line) + "\r\n"), GetParam().expected);
  EXPECT_TRUE(client.open());
  EXPECT_EQ(gw.irc.irc_nick, "joe");
}

INSTANTIATE_TEST_SUITE_P(Table, Recognition, ::testing::ValuesIn(kRecognitionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IrcTest, ChannelTextAndNonCommandsSendNothingToToc) {
  toc_connected();
  auto& client = registered("joe");
  exchange(client,
           "PRIVMSG #CONTACT_LIST :hello\r\nPRIVMSG #CONTACT_LIST :CONNECTED?\r\n"
           "JOIN #CONTACT_LIST\r\nNOTICE bob-AIM :x\r\n");
  EXPECT_THAT(toc_data(), IsEmpty());
  EXPECT_EQ(h.sim.elapsed(), 0u);
}

TEST_F(IrcTest, QuitWithColonClosesBareQuitDoesNot) {
  auto& client = registered("joe");
  EXPECT_EQ(exchange(client, "QUIT\r\n"), "");
  EXPECT_TRUE(client.open());
  EXPECT_EQ(exchange(client, "quit :bye\r\nPING late\r\n"), "");
  EXPECT_TRUE(client.closed());
  EXPECT_EQ(gw.irc.irc_listener->connection_count(), 0u);
  // The nick stays until the next client is accepted.
  EXPECT_EQ(gw.irc.irc_nick, "joe");
}

// ---------- instant messages ----------

std::string im_command(const std::string& text) {
  return "toc_send_im bob \"" + text + "\"" + std::string(1, '\0');
}

TEST_F(IrcTest, PrivateMessageIsOneExactDataFrame) {
  toc_connected();
  auto& client = registered("joe");
  gw.toc.flap_seq = 41;
  EXPECT_EQ(exchange(client, "PRIVMSG bob-AIM :hi\r\n"), "");
  EXPECT_EQ(h.toc().take_sent(), std::string("*\x02\x00\x2A\x00\x15toc_send_im bob \"hi\"\0", 27));
}

struct MessageCase {
  const char* name;
  std::string line;
  std::string command;  // what reaches TOC, NUL included
};
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

const MessageCase kMessageCases[] = {
    {"suffix_cut", "PRIVMSG bob-AIM :hi", std::string("toc_send_im bob \"hi\"\0", 21)},
    {"suffix_in_any_case", "PRIVMSG bob-aim :hi", std::string("toc_send_im bob \"hi\"\0", 21)},
    // A server keyed by normalized names knows "Dave" only as "dave".
    {"target_normalized", "PRIVMSG DaVe-AIM :hi", std::string("toc_send_im dave \"hi\"\0", 22)},
    {"no_space_before_the_colon", "PRIVMSG bob-AIM:hi",
     std::string("toc_send_im bob \"hi\"\0", 21)},
    {"later_colons_belong_to_the_text", "privmsg AlIce-AIM :a: b :c",
     std::string("toc_send_im alice \"a: b :c\"\0", 28)},
    {"ctcp_action_becomes_me",
     "PRIVMSG bob-AIM :\x01"
     "ACTION waves\x01",
     std::string("toc_send_im bob \"/me waves\"\0", 28)},
    {"ctcp_action_lower_case",
     "PRIVMSG bob-AIM :\x01"
     "action waves\x01",
     std::string("toc_send_im bob \"/me waves\"\0", 28)},
    {"other_ctcp_goes_as_text", "PRIVMSG bob-AIM :\x01VERSION\x01",
     std::string("toc_send_im bob \"\x01VERSION\x01\"\0", 28)},
    {"specials_quoted", "PRIVMSG bob-AIM :say \"$5\" {ok}",
     std::string("toc_send_im bob \"say \\\"\\$5\\\" \\{ok\\}\"\0", 37)},
    // TOC text is HTML: what is typed is what the buddy reads.
    {"html_characters_escaped", "PRIVMSG bob-AIM :1 < 2 & 3 > 0",
     std::string("toc_send_im bob \"1 &lt; 2 &amp; 3 &gt; 0\"\0", 42)},
    {"typed_entity_stays_text", "PRIVMSG bob-AIM :&amp;<b>",
     std::string("toc_send_im bob \"&amp;amp;&lt;b&gt;\"\0", 37)},
    // Without a colon the text is the word after the nick, as IRC has it.
    {"no_colon", "PRIVMSG bob-AIM hi", std::string("toc_send_im bob \"hi\"\0", 21)},
    {"empty_text", "PRIVMSG bob-AIM :", std::string("toc_send_im bob \"\"\0", 19)},
    // A NUL from the client would end the command and begin another: it is dropped.
    {"nul_in_the_text_dropped", std::string("PRIVMSG Bob-AIM :x\0toc_set_info pwn", 35),
     std::string("toc_send_im bob \"xtoc_set_info pwn\"\0", 36)},
    {"nul_in_the_target_dropped", std::string("PRIVMSG B\0ob-AIM :hi", 20),
     std::string("toc_send_im bob \"hi\"\0", 21)},
    {"digits_in_the_target", "PRIVMSG AlIce9-AIM :hi",
     std::string("toc_send_im alice9 \"hi\"\0", 24)},
};

class PrivateMessage : public IrcTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(PrivateMessage, BecomesTocSendIm) {
  toc_connected();
  auto& client = registered("joe");
  EXPECT_EQ(exchange(client, std::string(GetParam().line) + "\r\n"), "");
  EXPECT_THAT(toc_data(), ElementsAre(GetParam().command));
}

INSTANTIATE_TEST_SUITE_P(Table, PrivateMessage, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a nick with the buddy suffix names a buddy. Any other target is nobody the gateway
// can reach: it is answered as an IRC server answers it, and TOC hears nothing.
struct NotABuddyCase {
  const char* name;
  std::string line;
  std::string expected;
};
void PrintTo(const NotABuddyCase& c, std::ostream* os) { *os << c.name; }

std::string no_such(const std::string& nick) {
  return numeric("401", "joe", nick + " :No such nick/channel");
}

const NotABuddyCase kNotABuddyCases[] = {
    // Cut by count, these went to "no" and to "".
    {"plain_nick", "PRIVMSG nobody :hi", no_such("nobody")},
    {"short_nick", "PRIVMSG Bob :hi", no_such("Bob")},
    {"suffix_alone", "PRIVMSG -AIM :hi", no_such("-AIM")},
    {"suffix_not_at_the_end", "PRIVMSG bob-AIMx :hi", no_such("bob-AIMx")},
    {"suffix_without_its_dash", "PRIVMSG bobAIM :hi", no_such("bobAIM")},
    {"other_channel", "PRIVMSG #other :hi", no_such("#other")},
    {"no_colon", "PRIVMSG bob hi", no_such("bob")},
    {"spaces_before_the_colon", "PRIVMSG Al Ice :hi", no_such("Al")},
    // A nick holds no space, whatever it ends in: "bob x-AIM" is no buddy "bob x".
    {"space_in_a_buddy_nick", "PRIVMSG bob x-AIM :t", no_such("bob")},
    {"spaces_in_a_buddy_nick", "privmsg Al Ice 9-AIM :hi", no_such("Al")},
    {"no_target", "PRIVMSG :hi", numeric("411", "joe", ":No recipient given (PRIVMSG)")},
    {"nothing", "PRIVMSG ", numeric("411", "joe", ":No recipient given (PRIVMSG)")},
};

class NotABuddy : public IrcTest, public ::testing::WithParamInterface<NotABuddyCase> {};

TEST_P(NotABuddy, IsAnsweredAndNothingGoesToToc) {
  toc_connected();
  auto& client = registered("joe");
  EXPECT_EQ(exchange(client, GetParam().line + "\r\n"), GetParam().expected);
  EXPECT_THAT(toc_data(), IsEmpty());
  EXPECT_EQ(h.sim.elapsed(), 0u) << "a refused message is no message to pace";
}

INSTANTIATE_TEST_SUITE_P(Table, NotABuddy, ::testing::ValuesIn(kNotABuddyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------- long messages ----------

// "toc_send_im bob " (16), the two quotes and the NUL leave this much of a 2,048-byte
// command for the quoted text.
constexpr std::size_t kRoom = 2048 - 19;

std::string quoted_command(const std::string& quoted_body) {
  return "toc_send_im bob \"" + quoted_body + "\"" + std::string(1, '\0');
}

std::string words(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += "word" + std::to_string(i % 10) + " ";
  return out;
}

struct LongMessageCase {
  const char* name;
  std::string text;                 // as typed
  std::vector<std::string> bodies;  // the quoted text of each command, in order
};
void PrintTo(const LongMessageCase& c, std::ostream* os) { *os << c.name; }

const std::string kA(kRoom, 'a');
const LongMessageCase kLongMessageCases[] = {
    {"fits_exactly", kA, {kA}},
    {"one_byte_over_cut_without_a_space", kA + "b", {kA, "b"}},
    // 3,000 bytes of words: cut after the last space that fits, nothing lost or doubled.
    {"cut_after_a_space", words(500), {words(338), words(500).substr(338 * 6)}},
    {"escape_never_cut",
     std::string(kRoom - 1, 'a') + "\"x",
     {std::string(kRoom - 1, 'a'), "\\\"x"}},
    {"entity_never_cut",
     std::string(kRoom - 4, 'a') + "&x",
     {std::string(kRoom - 4, 'a'), "&amp;x"}},
    {"entity_that_fits_stays",
     std::string(kRoom - 5, 'a') + "&x",
     {std::string(kRoom - 5, 'a') + "&amp;", "x"}},
    {"utf8_character_kept_whole",
     std::string(kRoom - 1, 'a') + "\xC3\xA9",
     {std::string(kRoom - 1, 'a'), "\xC3\xA9"}},
    {"four_pieces_at_most", std::string(4 * kRoom, 'a'), {kA, kA, kA, kA}},
};

class LongMessage : public IrcTest, public ::testing::WithParamInterface<LongMessageCase> {};

TEST_P(LongMessage, GoesInPiecesWithinTheLimit) {
  toc_connected();
  auto& client = registered("joe");
  EXPECT_EQ(exchange(client, "PRIVMSG bob-AIM :" + GetParam().text + "\r\n"), "");
  h.sim.advance(10'000);
  const auto data = toc_data();
  std::vector<std::string> expected;
  for (const auto& body : GetParam().bodies) expected.push_back(quoted_command(body));
  EXPECT_EQ(data, expected);
  for (const auto& command : data) EXPECT_LE(command.size(), 2048u);
}

INSTANTIATE_TEST_SUITE_P(Table, LongMessage, ::testing::ValuesIn(kLongMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IrcTest, MessageOfMoreThanFourPiecesIsRefusedAndNotPaced) {
  toc_connected();
  auto& client = registered("joe");
  const std::string text(4 * kRoom + 1, 'a');
  EXPECT_EQ(exchange(client, "PRIVMSG bob-AIM :" + text + "\r\n"),
            notice("Not sent: a message of 8117 characters would take more than 4 instant "
                   "messages."));
  EXPECT_THAT(toc_data(), IsEmpty());
  // Taking no turn: the next message goes at once.
  exchange(client, "PRIVMSG bob-AIM :1\r\n");
  EXPECT_THAT(toc_data(), ElementsAre(im_command("1")));
}

// The Part's pauses for the first four commands of a burst, then never more than 5 s.
TEST(InstantMessagePacing, PausesGrowThenStayAtFiveSeconds) {
  const std::pair<int, std::uint32_t> cases[] = {{1, 1000},   {2, 500},       {3, 1000},
                                                 {4, 2500},   {5, 5000},      {6, 5000},
                                                 {100, 5000}, {1 << 30, 5000}};
  for (const auto& [n, ms] : cases) EXPECT_EQ(pacing_pause_ms(n), ms) << n;
}

// ---------- pacing ----------

// When each instant message left, in ms from the first line's arrival: the clock is moved a
// millisecond at a time for `span` ms, the frames taken as they come. `arrivals` are the
// client's writes and the times they are made.
std::vector<std::uint32_t> leave_times(
    IrcTest& t, SimGatewayHarness& h, ConnectionPeer& client,
    const std::vector<std::pair<std::uint32_t, std::string>>& arrivals, std::uint32_t span,
    std::vector<std::string>* texts = nullptr) {
  std::vector<std::uint32_t> times;
  const std::uint64_t start = h.sim.elapsed();
  for (const auto& [at, bytes] : arrivals)
    h.sim.after(at, [&client, bytes] { client.send(bytes); });
  for (std::uint32_t ms = 0; ms <= span; ++ms) {
    if (ms > 0) h.sim.advance(1);
    h.sim.run_pending();
    for (const auto& f : parse_frames(h.toc().take_sent())) {
      times.push_back(static_cast<std::uint32_t>(h.sim.elapsed() - start));
      if (texts) texts->push_back(f.data);
    }
  }
  (void)t;
  return times;
}

std::string im_lines(int from, int count) {
  std::string out;
  for (int i = from; i < from + count; ++i) out += "PRIVMSG bob-AIM :" + std::to_string(i) + "\r\n";
  return out;
}

// The first pauses of a burst as ever, then never more than 5 s; and the same schedule however
// the client's bytes were cut into reads: in one write, one line per write a millisecond
// apart, or cut in the middle of lines.
struct PacingCase {
  const char* name;
  std::vector<std::pair<std::uint32_t, std::string>> arrivals;
  std::vector<std::uint32_t> expected;
};
void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::uint32_t> kTwelve = {0,     1000,  1500,  2500,  5000,  10000,
                                            15000, 20000, 25000, 30000, 35000, 40000};

std::vector<std::pair<std::uint32_t, std::string>> one_per_write(int count) {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  for (int i = 0; i < count; ++i) out.emplace_back(static_cast<std::uint32_t>(i), im_lines(i, 1));
  return out;
}

std::vector<std::pair<std::uint32_t, std::string>> torn(int count, std::size_t piece) {
  const std::string all = im_lines(0, count);
  std::vector<std::pair<std::uint32_t, std::string>> out;
  for (std::size_t at = 0; at < all.size(); at += piece)
    out.emplace_back(static_cast<std::uint32_t>(at / piece) * 3, all.substr(at, piece));
  return out;
}

const PacingCase kPacingCases[] = {
    {"three_in_one_write", {{0, im_lines(0, 3)}}, {0, 1000, 1500}},
    {"twelve_in_one_write", {{0, im_lines(0, 12)}}, kTwelve},
    {"twelve_one_per_write", one_per_write(12), kTwelve},
    {"twelve_torn_mid_line", torn(12, 7), kTwelve},
    // A refused line takes no turn.
    {"refused_line_between",
     {{0, "PRIVMSG bob-AIM :1\r\nPRIVMSG nobody :x\r\nPRIVMSG bob-AIM :2\r\n"}},
     {0, 1000}},
    // A long message's pieces are paced as messages, and the next line takes the next turn.
    {"pieces_then_a_line",
     {{0, "PRIVMSG bob-AIM :" + words(500) + "\r\nPRIVMSG bob-AIM :1\r\n"}},
     {0, 1000, 1500}},
    // Once a whole pause has passed with nothing waiting, a line goes at once and the burst
    // starts over.
    {"idle_queue_starts_over",
     {{0, im_lines(0, 2)}, {3000, im_lines(2, 2)}},
     {0, 1000, 3000, 4000}},
    // A line that comes while the last pause runs waits for its end, as part of the burst.
    {"line_during_the_last_pause", {{0, im_lines(0, 2)}, {1200, im_lines(2, 1)}}, {0, 1000, 1500}},
};

class Pacing : public IrcTest, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(Pacing, LeavesOnTheBoundedSchedule) {
  toc_connected();
  auto& client = registered("joe");
  std::vector<std::string> texts;
  const auto& c = GetParam();
  const std::uint32_t span = c.expected.back() + 6000;
  // Counted from the first message's departure: a line torn over reads is whole a little later.
  std::vector<std::uint32_t> times = leave_times(*this, h, client, c.arrivals, span, &texts);
  const std::uint32_t first = times.empty() ? 0 : times.front();
  for (auto& t : times) t -= first;
  EXPECT_EQ(times, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Pacing, ::testing::ValuesIn(kPacingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The lines of the client keep their order through the queue, with every other line answered
// at once meanwhile: a PING behind ten messages is not kept waiting for them.
TEST_F(IrcTest, LinesBehindQueuedMessagesAreAnsweredAtOnceAndMessagesKeepTheirOrder) {
  toc_connected();
  auto& client = registered("joe");
  h.sim.after(100, [&] { client.send("PING y\r\nPRIVMSG bob-AIM :three\r\n"); });
  std::string at_150;
  h.sim.after(150, [&] { at_150 = client.received(); });
  client.send("PRIVMSG bob-AIM :one\r\nPING x\r\nPRIVMSG bob-AIM :two\r\n");
  h.sim.run_pending();
  EXPECT_EQ(client.take_received(), pong("x"));
  h.sim.advance(3000);
  EXPECT_EQ(at_150, pong("y"));
  EXPECT_THAT(toc_data(), ElementsAre(std::string("toc_send_im bob \"one\"\0", 22),
                                      std::string("toc_send_im bob \"two\"\0", 22),
                                      std::string("toc_send_im bob \"three\"\0", 24)));
}

// A paste of 200 lines one per read, 50 ms apart: none lost, none twice, in order, no pause
// over 5 s, and the read handler never nests.
TEST_F(IrcTest, SteadyStreamOfMessagesGoesOutWholeInOrderWithBoundedPauses) {
  toc_connected();
  auto& client = registered("joe");
  std::vector<std::pair<std::uint32_t, std::string>> arrivals;
  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    arrivals.emplace_back(static_cast<std::uint32_t>(50 * i), im_lines(i, 1));
    expected.push_back(im_command(std::to_string(i)));
  }
  std::vector<std::string> texts;
  const auto times = leave_times(*this, h, client, arrivals, 200 * 5000 + 1000, &texts);
  EXPECT_EQ(texts, expected);
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_LE(times[i] - times[i - 1], 5000u) << i;
}

// DISCONNECT in the pause after the first of two pieces: the rest is not sent, and the user is
// told how many messages did not leave.
TEST_F(IrcTest, MessagesStillWaitingWhenTheConnectionEndsAreCountedToTheUser) {
  toc_connected();
  auto& client = registered("joe");
  h.sim.after(500, [&] { client.send("PRIVMSG #CONTACT_LIST :DISCONNECT\r\n"); });
  client.send("PRIVMSG bob-AIM :" + std::string(2 * kRoom, 'a') +
              "\r\nPRIVMSG bob-AIM :b\r\n"
              "PRIVMSG carol-AIM :c\r\n");
  h.sim.advance(600);
  EXPECT_THAT(toc_data(), ElementsAre(quoted_command(kA)));
  EXPECT_THAT(split_lines(client.take_received()),
              testing::Contains(
                  notice("Not sent: 3 messages were still waiting when the connection ended.")));
  h.sim.advance(20'000);
  EXPECT_THAT(toc_data(), IsEmpty());
}

// The client leaves while its messages wait: they still go, each in its turn, and what comes
// meanwhile (a buddy's answer) is kept for the next client, not written to the dead connection.
TEST_F(IrcTest, ClientThatLeavesWhileItsMessagesWaitGetsTheLaterLinesPlayedBack) {
  toc_connected();
  auto& client = registered("joe");
  h.sim.after(100, [&] { client.close(); });
  h.sim.after(200, [&] { send_line(gw.irc, irc_lines::buddy_message(gw.irc, "bob", "late")); });
  client.send("PRIVMSG bob-AIM :hi\r\nAWAY :gone\r\nPRIVMSG bob-AIM :again\r\n");
  h.sim.run_pending();
  const std::string away = numeric("306", "joe", ":You have been marked as being away");
  EXPECT_EQ(client.take_received(), away);
  h.sim.advance(1500);
  const std::string late = ":bob-AIM!bob@aim.toc.gatelink PRIVMSG joe :late [Recvd:12:00:00]\r\n";
  EXPECT_THAT(h.playback(), ElementsAre(late));
  EXPECT_THAT(toc_data(), ElementsAre(std::string("toc_send_im bob \"hi\"\0", 21),
                                      std::string("toc_set_away \"gone\"\0", 20),
                                      std::string("toc_send_im bob \"again\"\0", 24)));

  auto& next = connect();
  EXPECT_THAT(
      exchange(next, "NICK joe\r\n"),
      testing::EndsWith(notice("Welcome back, heres what happened while you were disconnected:") +
                        late + notice("End of playback.")));
  EXPECT_THAT(h.playback(), IsEmpty());
}

}  // namespace
}  // namespace irc_test
