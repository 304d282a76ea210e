// WHOIS, ISON, AWAY and PING, their edge cases, and lines of every shape that must never
// fault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "tests/irc/irc_fixture.h"
#include "toc/commands.h"

namespace irc_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Queries : public IrcTest {
 protected:
  Queries() {
    add_buddy_record("Bob", "1000", "5", " O");     // online, here, idle 5 minutes
    add_buddy_record("carl", "0", "0", " O");       // offline
    add_buddy_record("dora", "1200", "0", "AOU");   // online, AOL, away
    add_buddy_record("eve", "1300", "soon", "AO");  // an idle time that is no number
    add_buddy_record("Erin Q", "1400", "0", " O");  // formatted by the server, with a space
    client = &registered("joe");
  }
  std::string ask(const std::string& line) { return exchange(*client, line + "\r\n"); }
  ConnectionPeer* client = nullptr;
};

// Found buddies are named by the nick they are shown with, whatever the spelling asked.
const std::string kWhoisBob =
    numeric("311", "joe", "Bob-AIM Bob aim.toc.gatelink * :AIM Buddy") +
    numeric("312", "joe", "Bob Gatelink :Connected via: INTERNET, and is currently here") +
    numeric("317", "joe", "Bob 300 1000 :seconds idle, signon time") +
    numeric("318", "joe", "Bob :End");
const std::string kWhoisErin =
    numeric("311", "joe", "ErinQ-AIM ErinQ aim.toc.gatelink * :AIM Buddy") +
    numeric("312", "joe", "ErinQ Gatelink :Connected via: INTERNET, and is currently here") +
    numeric("317", "joe", "ErinQ 0 1400 :seconds idle, signon time") +
    numeric("318", "joe", "ErinQ :End");

std::string no_such(const std::string& name) {
  return numeric("401", "joe", name + "-AIM :No such nick/channel");
}

struct QueryCase {
  const char* name;
  const char* line;
  std::string expected;
};
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

const QueryCase kWhoisCases[] = {
    {"bare_name", "WHOIS bob", kWhoisBob},
    {"with_suffix", "WHOIS bob-AIM", kWhoisBob},
    {"suffix_lower_case", "WHOIS bob-aim", kWhoisBob},
    {"nick_twice", "WHOIS bob-AIM bob-AIM", kWhoisBob},
    {"nick_as_shown_not_as_typed", "whois BOB", kWhoisBob},
    {"formatted_name_by_its_nick", "WHOIS ErinQ-AIM", kWhoisErin},
    {"formatted_name_normalized", "WHOIS erinq", kWhoisErin},
    {"offline_is_no_such_nick", "WHOIS carl-AIM", no_such("carl")},
    {"unknown", "WHOIS nobody", no_such("nobody")},
    {"away_aol_buddy", "WHOIS dora",
     numeric("311", "joe", "dora-AIM dora aim.toc.gatelink * :AIM Buddy") +
         numeric("312", "joe", "dora Gatelink :Connected via: AOL, and is currently away") +
         numeric("317", "joe", "dora 0 1200 :seconds idle, signon time") +
         numeric("318", "joe", "dora :End")},
    {"idle_not_a_number_counts_as_zero", "WHOIS eve",
     numeric("311", "joe", "eve-AIM eve aim.toc.gatelink * :AIM Buddy") +
         numeric("312", "joe", "eve Gatelink :Connected via: AOL, and is currently here") +
         numeric("317", "joe", "eve 0 1300 :seconds idle, signon time") +
         numeric("318", "joe", "eve :End")},
    // Short and odd lines give the fields their cuts produce.
    {"alone", "WHOIS", no_such("")},
    {"space_only", "WHOIS ", no_such("")},
    {"two_spaces", "WHOIS  bob", no_such("")},
    {"no_space", "WHOISbob", no_such("ob")},
    {"suffix_only", "WHOIS -AIM", no_such("")},
    {"short_with_suffix", "WHOIS-AIM", no_such("")},
};

const QueryCase kIsonCases[] = {
    {"online_and_offline", "ISON bob-AIM carl-AIM", numeric("303", "joe", ": Bob-AIM")},
    {"formatted_name_by_nick_and_normalized", "ISON erinq-AIM ErinQ-AIM",
     numeric("303", "joe", ": ErinQ-AIM ErinQ-AIM")},
    {"in_request_order", "ISON dora-AIM nobody-AIM Bob-AIM",
     numeric("303", "joe", ": dora-AIM Bob-AIM")},
    {"colon_stays_part_of_the_name", "ISON :bob-AIM", numeric("303", "joe", ":")},
    {"suffix_cut_by_count", "ISON bob", numeric("303", "joe", ":")},
    {"space_only", "ISON ", numeric("303", "joe", ":")},
    {"extra_spaces", "ISON  bob-AIM  dora-AIM ", numeric("303", "joe", ": Bob-AIM dora-AIM")},
};

const QueryCase kPingCases[] = {
    {"word", "PING abc", ":Gatelink PONG Gatelink :abc\r\n"},
    {"colon_kept", "PING :abc", ":Gatelink PONG Gatelink ::abc\r\n"},
    {"everything_after_the_first_space", "ping a b :c", ":Gatelink PONG Gatelink :a b :c\r\n"},
    {"empty_token", "PING ", ":Gatelink PONG Gatelink :\r\n"},
    {"leading_space_kept", "PING  x", ":Gatelink PONG Gatelink : x\r\n"},
};

class Whois : public Queries, public ::testing::WithParamInterface<QueryCase> {};
TEST_P(Whois, Answers) { EXPECT_EQ(ask(GetParam().line), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Table, Whois, ::testing::ValuesIn(kWhoisCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Ison : public Queries, public ::testing::WithParamInterface<QueryCase> {};
TEST_P(Ison, AnswersWhileSignedOn) {
  gw.toc.signed_on = true;
  EXPECT_EQ(ask(GetParam().line), GetParam().expected);
}
TEST_P(Ison, AnswersColonAloneWhileNotSignedOn) {
  EXPECT_EQ(ask(GetParam().line), numeric("303", "joe", ":"));
}
INSTANTIATE_TEST_SUITE_P(Table, Ison, ::testing::ValuesIn(kIsonCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Ping : public Queries, public ::testing::WithParamInterface<QueryCase> {};
TEST_P(Ping, AnswersWithPong) { EXPECT_EQ(ask(GetParam().line), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Table, Ping, ::testing::ValuesIn(kPingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Queries, IsonWithManyNamesAnswersEachOnlineOne) {
  gw.toc.signed_on = true;
  std::string request = "ISON";
  std::string expected = ":";
  for (int i = 0; i < 2000; ++i) {
    request += i % 2 ? " dora-AIM" : " nobody-AIM";
    if (i % 2) expected += " dora-AIM";
  }
  EXPECT_EQ(ask(request), numeric("303", "joe", expected));
}

// ---------- AWAY ----------

struct AwayCase {
  const char* name;
  std::string line;
  std::string reply;
  std::string away_message;
  std::string to_toc;
};
void PrintTo(const AwayCase& c, std::ostream* os) { *os << c.name; }

const std::string kBack = numeric("305", "joe", ":You have no longer marked as being away");
const std::string kAway = numeric("306", "joe", ":You have been marked as being away");

const AwayCase kAwayCases[] = {
    {"bare", "AWAY", kBack, "", std::string("toc_set_away\0", 13)},
    {"colon_only", "AWAY :", kBack, "", std::string("toc_set_away\0", 13)},
    {"six_characters", "AWAYXY", kBack, "", std::string("toc_set_away\0", 13)},
    {"text", "AWAY :gone", kAway, "gone", std::string("toc_set_away \"gone\"\0", 20)},
    {"lower_case", "away :at lunch", kAway, "at lunch",
     std::string("toc_set_away \"at lunch\"\0", 24)},
    {"without_colon_cut_by_count", "AWAY gone", kAway, "one",
     std::string("toc_set_away \"one\"\0", 19)},
    {"specials_quoted", "AWAY :{$x}", kAway, "{$x}",
     std::string("toc_set_away \"\\{\\$x\\}\"\0", 23)},
    // A NUL from the client would end the command and begin another: it is dropped.
    {"nul_dropped", std::string("AWAY :x\0toc_set_info pwn", 24), kAway, "xtoc_set_info pwn",
     std::string("toc_set_away \"xtoc_set_info pwn\"\0", 33)},
    // The away text is HTML to whoever reads it; it is kept as typed.
    {"html_escaped", "AWAY :1 < 2 & 3 > 0", kAway, "1 < 2 & 3 > 0",
     std::string("toc_set_away \"1 &lt; 2 &amp; 3 &gt; 0\"\0", 39)},
    // "toc_set_away ", the quotes and the NUL leave 2,032 bytes of the server's 2,048.
    {"fits_the_limit_exactly", "AWAY :" + std::string(2032, 'a'), kAway, std::string(2032, 'a'),
     "toc_set_away \"" + std::string(2032, 'a') + "\"" + std::string(1, '\0')},
};

class Away : public Queries, public ::testing::WithParamInterface<AwayCase> {};

TEST_P(Away, SetsOrClearsOnBothSides) {
  const auto& c = GetParam();
  toc_connected();
  ASSERT_TRUE(set_away_message(gw.toc, "before"));
  toc_data();
  EXPECT_EQ(ask(c.line), c.reply);
  EXPECT_EQ(gw.toc.away_message, c.away_message);
  EXPECT_THAT(toc_data(), ElementsAre(c.to_toc));
}

INSTANTIATE_TEST_SUITE_P(Table, Away, ::testing::ValuesIn(kAwayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An away text whose command would be longer than the server takes: refused with a notice,
// the server told nothing, and the user as away (or not) as before. Measured escaped and
// quoted: an ampersand takes five bytes.
struct AwayTooLongCase {
  const char* name;
  std::string text;
  std::string notice_text;
};
void PrintTo(const AwayTooLongCase& c, std::ostream* os) { *os << c.name; }

const AwayTooLongCase kAwayTooLongCases[] = {
    {"one_byte_over", std::string(2033, 'a'),
     "Away not set: an away message of 2033 characters is longer than the TOC server takes."},
    {"over_once_escaped", std::string(2028, 'a') + "&",
     "Away not set: an away message of 2029 characters is longer than the TOC server takes."},
    {"quotes_count", std::string(2031, 'a') + "$",
     "Away not set: an away message of 2032 characters is longer than the TOC server takes."},
};

class AwayTooLong : public Queries, public ::testing::WithParamInterface<AwayTooLongCase> {};

TEST_P(AwayTooLong, IsRefusedAndChangesNothing) {
  toc_connected();
  for (const char* before : {"", "lunch"}) {
    if (*before) {
      ASSERT_TRUE(set_away_message(gw.toc, before));
    } else {
      clear_away_message(gw.toc);
    }
    toc_data();
    EXPECT_EQ(ask("AWAY :" + GetParam().text), notice(GetParam().notice_text));
    EXPECT_EQ(gw.toc.away_message, before);
    EXPECT_THAT(toc_data(), IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AwayTooLong, ::testing::ValuesIn(kAwayTooLongCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Queries, AwayWhileNotConnectedStillAnswersAndKeepsTheMessage) {
  EXPECT_EQ(ask("AWAY :gone"), kAway);
  EXPECT_EQ(gw.toc.away_message, "gone");
  EXPECT_EQ(h.toc().sent(), "");
}

// ---------- nothing faults ----------

// Every command word in every shape: alone, with odd spacing, cut anywhere; and random bytes.
// The fixture fails the test if anything escaped a handler; ASan/UBSan catch the rest.
TEST_F(Queries, NoLineOfAnyShapeFaults) {
  gw.toc.signed_on = true;
  const std::vector<std::string> words = {"WHOIS",
                                          "ISON",
                                          "PING",
                                          "AWAY",
                                          "NICK",
                                          "PART",
                                          "QUIT",
                                          "CAP",
                                          "PRIVMSG",
                                          "PRIVMSG #CONTACT_LIST :HELP",
                                          "PRIVMSG #CONTACT_LIST :CONNECT",
                                          "PRIVMSG #CONTACT_LIST :DISCONNECT",
                                          "PRIVMSG #CONTACT_LIST :ADDBUDDY",
                                          "PRIVMSG #CONTACT_LIST :REMOVEBUDDY",
                                          "PRIVMSG #CONTACT_LIST :PERMIT",
                                          "PRIVMSG #CONTACT_LIST :DENY",
                                          "PRIVMSG bob-AIM :"};
  const std::vector<std::string> tails = {"",
                                          " ",
                                          "  ",
                                          ":",
                                          " :",
                                          " : ",
                                          " -AIM",
                                          " a-AIM b",
                                          " \x01",
                                          " :\x01"
                                          "ACTION",
                                          " \xFF\xFE",
                                          "\t"};
  std::string lines;
  for (const auto& w : words) {
    for (std::size_t cut = 0; cut <= w.size(); ++cut) lines += w.substr(0, cut) + "\r\n";
    for (const auto& t : tails) lines += w + t + "\r\n";
  }
  std::mt19937 random(7);
  const std::string alphabet("WHOISNPGAYKRTQUCVMbo -:#\x01\r\x00\xFF", 28);
  for (int i = 0; i < 500; ++i) {
    std::string line;
    const int n = static_cast<int>(random() % 40);
    for (int j = 0; j < n; ++j) line += alphabet[random() % alphabet.size()];
    lines += line + "\n";
  }
  // Without "QUIT :", which would end the connection (the paced messages' waits cost nothing
  // on the sim's clock).
  std::string kept;
  for (const auto& l : split_lines(lines)) {
    std::string bare;
    for (char c : l)
      if (c != '\r') bare += c;
    if (bare.rfind("QUIT :", 0) != 0) kept += l;
  }
  client->send(kept);
  h.sim.run_pending();
  EXPECT_TRUE(client->open());
  EXPECT_TRUE(gw.irc.irc_buffer.empty());
}

}  // namespace
}  // namespace irc_test
