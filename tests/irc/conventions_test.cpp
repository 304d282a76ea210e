// What today's IRC clients ask beyond the gateway's own lines: NAMES, WHO, MODE, TOPIC, LIST,
// USERHOST, LUSERS and MOTD, refusals, the 421 said only to a client that negotiated, WHOIS
// under the nick asked about, and away-notify.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/irc/irc_fixture.h"
#include "toc/buddies.h"
#include "toc/pacing.h"
#include "toc/server_messages.h"

namespace irc_test {
namespace {

using ::testing::IsEmpty;

const std::string kHost = "aim.toc.gatelink";

// Signed on as Me with ann here, bob away and cid offline.
class Conventions : public IrcTest {
 protected:
  // Runs before any client connects, so each welcome in these tests is the signed-on one. The
  // third class character makes bob away, his 5 idle minutes show up as 300 seconds in WHOIS, and
  // cid's sign-on time of 0 makes him offline.
  Conventions() {
    gw.toc.signed_on = true;
    gw.toc.aim_name = "Me";
    add_buddy_record("ann", "1000", "0", " O ");
    add_buddy_record("bob", "1000", "5", " OU");
    add_buddy_record("cid", "0", "0", " O ");
  }

  // Registered as joe, with or without capability negotiation first.
  ConnectionPeer& client(bool negotiated) {
    // The listener keeps one local client at a time, so a test that calls this twice must close
    // the first connection and run the simulation in between.
    auto& c = connect();
    // The replies are dropped on purpose: the welcome is taken here, and a later exchange returns
    // only what its own line caused.
    exchange(c, negotiated ? "CAP LS 302\r\nNICK joe\r\nUSER joe 0 * :Joe\r\nCAP END\r\n"
                           : "NICK joe\r\nUSER joe 0 * :Joe\r\n");
    return c;
  }
};

// The nick is fixed, so these expectations hold only for a client registered as joe.
std::string num(const std::string& code, const std::string& text) {
  return numeric(code, "joe", text);
}

const std::string kNames = num("353", "@ #CONTACT_LIST :@joe @Gatelink ann-AIM bob-AIM") +
                           num("366", "#CONTACT_LIST :End");
// A CAP client is not shown as operator: TOPIC and MODE refuse it as one (482).
const std::string kNamesCap =
    num("353", "@ #CONTACT_LIST :joe @Gatelink ann-AIM bob-AIM") + num("366", "#CONTACT_LIST :End");
const std::string kMotdCap =
    num("375", ":- Gatelink Message of the Day -") +
    num("372", ":- A gateway to AIM: your online buddies are the members of #CONTACT_LIST.") +
    num("372", ":- To sign on, type in #CONTACT_LIST: CONNECT <screen name> <password>") +
    num("372", ":- Type HELP there for the other commands; write to a buddy as <name>-AIM.") +
    num("376", ":End of /MOTD command.");
const std::string kWho =
    num("352", "#CONTACT_LIST ann " + kHost + " Gatelink ann-AIM H :0 AIM Buddy") +
    num("352", "#CONTACT_LIST bob " + kHost + " Gatelink bob-AIM G :0 AIM Buddy") +
    num("315", "#CONTACT_LIST :End");
const std::string kNotOperator = num("482", "#CONTACT_LIST :You're not channel operator");

struct LineCase {
  const char* name;
  const char* line;
  std::string plain;       // what a client that never sent CAP gets
  std::string negotiated;  // what a client that negotiated gets
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

std::string unknown(const std::string& word) { return num("421", word + " :Unknown command"); }

const LineCase kLineCases[] = {
    {"names", "NAMES #CONTACT_LIST", kNames, kNamesCap},
    {"names_lower_case", "names #contact_list", kNames, kNamesCap},
    {"names_bare", "NAMES", kNames, kNamesCap},
    {"names_in_a_list", "NAMES #other,#contact_list", kNames, kNamesCap},
    {"names_other", "NAMES #other", num("366", "#other :End"), num("366", "#other :End")},
    {"who", "WHO #CONTACT_LIST", kWho, kWho},
    {"who_other", "WHO bob-AIM", num("315", "bob-AIM :End"), num("315", "bob-AIM :End")},
    {"channel_modes", "MODE #CONTACT_LIST", num("324", "#CONTACT_LIST +nt"),
     num("324", "#CONTACT_LIST +nt")},
    {"ban_list", "MODE #contact_list b", num("368", "#CONTACT_LIST :End"),
     num("368", "#CONTACT_LIST :End")},
    {"mode_set", "MODE #CONTACT_LIST +i", kNotOperator, kNotOperator},
    {"mode_op", "MODE #CONTACT_LIST +o bob-AIM", kNotOperator, kNotOperator},
    {"own_modes", "MODE joe", num("221", "+"), num("221", "+")},
    {"own_modes_set", "MODE JOE +i", num("221", "+"), num("221", "+")},
    {"topic", "TOPIC #CONTACT_LIST", num("332", "#CONTACT_LIST :Connected to AIM as Me"),
     num("332", "#CONTACT_LIST :Connected to AIM as Me")},
    {"topic_set", "TOPIC #CONTACT_LIST :mine now", kNotOperator, kNotOperator},
    {"list", "LIST",
     num("322", "#CONTACT_LIST 4 :Connected to AIM as Me") + num("323", ":End of /LIST"),
     num("322", "#CONTACT_LIST 4 :Connected to AIM as Me") + num("323", ":End of /LIST")},
    {"list_other", "LIST #other", num("323", ":End of /LIST"), num("323", ":End of /LIST")},
    // Five nicks at most, as servers take them: Gatelink, the sixth, is not looked at.
    {"userhost", "USERHOST cid-AIM nobody joe ann-AIM BOB-aim Gatelink",
     num("302", ":joe=+user@localhost ann-AIM=+ann@" + kHost + " BOB-aim=-bob@" + kHost),
     num("302", ":joe=+user@localhost ann-AIM=+ann@" + kHost + " BOB-aim=-bob@" + kHost)},
    {"userhost_gateway", "USERHOST Gatelink", num("302", ":Gatelink=+Gatelink@localhost"),
     num("302", ":Gatelink=+Gatelink@localhost")},
    {"lusers", "LUSERS", num("376", ":END"), num("376", ":End of /MOTD command.")},
    {"motd", "motd", num("376", ":END"), kMotdCap},
    // What a client sends by itself gets no word, negotiated or not.
    {"pong", "PONG :Gatelink", "", ""},
    {"user_again", "USER joe 0 * :Joe", "", ""},
    {"notice", "NOTICE bob-AIM :hi", "", ""},
    {"join_again", "JOIN #CONTACT_LIST", "", ""},
    {"join_again_lower_with_key", "join #contact_list key", "", ""},
    {"join_nothing", "JOIN :", "", ""},
    // Text typed into the channel reaches nobody; a client that negotiated is told so.
    {"channel_text", "PRIVMSG #CONTACT_LIST :hello", "",
     notice("Not sent: text typed here reaches nobody. Write to a buddy in a query, or begin the "
            "line with \"<nick>-AIM: \". Type HELP for the commands.")},
    {"channel_text_to_a_nick_not_a_buddy", "PRIVMSG #CONTACT_LIST :carl-AIM: hi", "",
     notice("Not sent: text typed here reaches nobody. Write to a buddy in a query, or begin the "
            "line with \"<nick>-AIM: \". Type HELP for the commands.")},
    {"second_nick", "NICK other", "", ""},
    {"bare_quit", "QUIT", "", ""},
    {"empty_line", "  ", "", ""},
    // Unknown to the gateway: told only to a client that negotiated.
    {"unknown", "FOO bar", "", unknown("FOO")},
    {"unknown_as_typed", "version", "", unknown("version")},
    // A "#" channel other than the contact list is a chat room (see rooms_test.cpp).
    {"join_other", "JOIN &other", num("403", "&other :Chat rooms are # channels"),
     num("403", "&other :Chat rooms are # channels")},
    {"mode_other", "MODE #other", "", unknown("MODE")},
    {"mode_bare", "MODE", "", unknown("MODE")},
    {"topic_other", "TOPIC #other", "", unknown("TOPIC")},
    {"unknown_long_word_is_cut",
     "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "",
     unknown(std::string(64, 'X'))},
};

class EachLine : public Conventions, public ::testing::WithParamInterface<LineCase> {};

TEST_P(EachLine, WithoutNegotiation) {
  auto& c = client(false);
  // The whole output is compared, so an empty expectation means that the client hears nothing at
  // all.
  EXPECT_EQ(exchange(c, std::string(GetParam().line) + "\r\n"), GetParam().plain);
  EXPECT_THAT(toc_data(), IsEmpty());
}

TEST_P(EachLine, AfterNegotiation) {
  auto& c = client(true);
  EXPECT_EQ(exchange(c, std::string(GetParam().line) + "\r\n"), GetParam().negotiated);
}

INSTANTIATE_TEST_SUITE_P(Table, EachLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Before its NICK a client has nobody to be answered as: nothing, not even 421.
TEST_F(Conventions, NothingIsAnsweredBeforeRegistration) {
  auto& c = connect();
  EXPECT_EQ(exchange(c, "CAP LS 302\r\nNAMES #CONTACT_LIST\r\nFOO\r\nMODE x\r\n"),
            crlf({":Gatelink CAP * LS :away-notify server-time message-tags"}));
}

TEST_F(Conventions, TopicFollowsTheStatusAndTheConnectLine) {
  // Must be changed before the client registers, because the welcome is what sets the topic that
  // TOPIC later reports.
  gw.toc.signed_on = false;
  auto& c = client(false);
  EXPECT_EQ(exchange(c, "TOPIC #CONTACT_LIST\r\n"),
            num("332", "#CONTACT_LIST :Not connected to AIM"));
  exchange(c, "PRIVMSG #CONTACT_LIST :CONNECT me secret\r\n");
  // CONNECT replaces the topic although nobody is signed on yet, so the answer follows the last
  // topic line sent and not the sign-on state.
  EXPECT_EQ(exchange(c, "TOPIC #CONTACT_LIST\r\n"),
            num("332", "#CONTACT_LIST :Connecting to localhost on port 5190..."));
  gw.irc.irc_topic.clear();  // as at load, before any welcome
  EXPECT_EQ(exchange(c, "TOPIC #CONTACT_LIST\r\n"), num("331", "#CONTACT_LIST :No topic is set"));
}

// However many buddies, no names line grows past what an IRC line may hold, and every online
// buddy is in one of them.
TEST_F(Conventions, NamesOfManyBuddiesAreSpreadOverLinesOfLegalLength) {
  // These come on top of the fixture's three, which makes 302 buddies online. They are added
  // before the client registers, so their JOIN lines are taken along with the welcome.
  for (int i = 0; i < 300; ++i) add_buddy_record("buddy" + std::to_string(i), "1000", "0", " O ");
  auto& c = client(false);
  const auto lines = split_lines(exchange(c, "NAMES #CONTACT_LIST\r\n"));
  // The repeated head is 50 bytes and the CRLF two, which leaves 460 of the 512 for names. The
  // names with their spaces need about 3,800 bytes, so one line cannot do. The check also guards
  // the use of the last line below.
  ASSERT_GT(lines.size(), 3u);
  std::string all;
  // Stops before the last line, which is the 366 that ends the list and is checked on its own.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 512u);
    const std::string head = ":Gatelink 353 joe @ #CONTACT_LIST :@joe @Gatelink ";
    ASSERT_EQ(lines[i].substr(0, head.size()), head);
    // Cuts off the head and the two bytes of CRLF, then adds the space that separated this line's
    // last name from the next one's first, so the pieces join into a single list.
    all += lines[i].substr(head.size(), lines[i].size() - head.size() - 2) + " ";
  }
  EXPECT_EQ(lines.back(), num("366", "#CONTACT_LIST :End"));
  std::string expected = "ann-AIM bob-AIM ";
  for (int i = 0; i < 300; ++i) expected += "buddy" + std::to_string(i) + "-AIM ";
  // Comparing the joined list catches a name that was lost, doubled, cut in two at a line's end or
  // moved out of table order.
  EXPECT_EQ(all, expected);
}

// A negotiated client also hears the warning level, as UPDATE_BUDDY gave it, in a reply
// clients show (320); the host's own component hears the four replies it always heard.
TEST_F(Conventions, WhoisNamesTheNickAskedAboutOnlyForANegotiatedClient) {
  gw.toc.buddies[static_cast<std::size_t>(find_buddy(gw.toc, "bob"))].warning_level = "25";
  const std::string as_typed =
      num("311", "bob-AIM bob " + kHost + " * :AIM Buddy") +
      num("312", "bob-AIM Gatelink :Connected via: INTERNET, and is currently away") +
      num("320", "bob-AIM :has a warning level of 25%") +
      num("317", "bob-AIM 300 1000 :seconds idle, signon time") + num("318", "bob-AIM :End");
  auto& modern = client(true);
  EXPECT_EQ(exchange(modern, "WHOIS bob-AIM\r\n"), as_typed);
  EXPECT_EQ(exchange(modern, "WHOIS bob\r\n"), as_typed);
  modern.close();
  h.sim.run_pending();
  auto& plain = client(false);
  EXPECT_EQ(exchange(plain, "WHOIS bob-AIM\r\n"),
            num("311", "bob-AIM bob " + kHost + " * :AIM Buddy") +
                num("312", "bob Gatelink :Connected via: INTERNET, and is currently away") +
                num("317", "bob 300 1000 :seconds idle, signon time") + num("318", "bob :End"));
}

// ---------- away-notify ----------

struct CapRequestCase {
  const char* name;
  const char* request;
  std::string answer;
  bool notify;
};
void PrintTo(const CapRequestCase& c, std::ostream* os) { *os << c.name; }

// One capability the gateway does not have makes it refuse the whole request, so away-notify stays
// off beside sasl. The names are applied from left to right: in "away-notify -away-notify" the
// second takes back the first, and the request is still acknowledged. The answer repeats the list
// as it was asked for, with a colon whether or not the client typed one.
const CapRequestCase kCapRequests[] = {
    {"away_notify", "CAP REQ :away-notify", ":Gatelink CAP * ACK :away-notify", true},
    {"without_colon", "cap req away-notify", ":Gatelink CAP * ACK :away-notify", true},
    {"with_another", "CAP REQ :away-notify sasl", ":Gatelink CAP * NAK :away-notify sasl", false},
    {"other_only", "CAP REQ :multi-prefix", ":Gatelink CAP * NAK :multi-prefix", false},
    {"taken_back", "CAP REQ :away-notify -away-notify",
     ":Gatelink CAP * ACK :away-notify -away-notify", false},
    {"empty", "CAP REQ :", ":Gatelink CAP * NAK :", false},
};

class CapRequest : public IrcTest, public ::testing::WithParamInterface<CapRequestCase> {};

TEST_P(CapRequest, IsGrantedWholeOrRefusedWhole) {
  auto& c = connect();
  EXPECT_EQ(exchange(c, std::string(GetParam().request) + "\r\n"), crlf({GetParam().answer}));
  EXPECT_EQ(gw.irc.irc_away_notify, GetParam().notify);
}

INSTANTIATE_TEST_SUITE_P(Table, CapRequest, ::testing::ValuesIn(kCapRequests),
                         [](const auto& info) { return std::string(info.param.name); });

std::string action(const std::string& name, const std::string& what) {
  return ":" + name + "-AIM!" + name + "@" + kHost +
         " PRIVMSG #CONTACT_LIST :\x01"
         "ACTION " +
         what + "\x01";
}

TEST_F(Conventions, AwayNotifyAddsAwayLinesBesideTheActions) {
  auto& c = connect();
  exchange(c, "CAP LS 302\r\nCAP REQ :away-notify\r\nCAP END\r\n");
  const std::string welcome = exchange(c, "NICK joe\r\n");
  // The buddies are in the names; bob is away already: told after the channel's notices.
  ASSERT_NE(welcome.find(kNamesCap), std::string::npos);
  const std::string help = notice("Type \"HELP\" for a listing of commands.");
  ASSERT_NE(welcome.find(help), std::string::npos);
  EXPECT_EQ(welcome.substr(welcome.find(help) + help.size()),
            crlf({action("bob", "is away."), ":bob-AIM!bob@" + kHost + " AWAY :away"}));

  gw.toc.callbacks.buddy_went_away("ann");
  gw.toc.callbacks.buddy_came_back("bob");
  h.sim.run_pending();
  EXPECT_EQ(c.take_received(),
            crlf({action("ann", "is away."), ":ann-AIM!ann@" + kHost + " AWAY :away",
                  action("bob", "is back."), ":bob-AIM!bob@" + kHost + " AWAY"}));
}

TEST_F(Conventions, WithoutAwayNotifyOnlyTheActions) {
  auto& c = connect();
  // Negotiating is not enough: without a CAP REQ for it the capability stays off, even though CAP
  // LS offered it.
  exchange(c, "CAP LS 302\r\nCAP END\r\nNICK joe\r\n");
  gw.toc.callbacks.buddy_went_away("ann");
  h.sim.run_pending();
  EXPECT_EQ(c.take_received(), crlf({action("ann", "is away.")}));
}

// Kept lines may reach a client that never asked for AWAY lines: none is kept, and the next
// connection starts without the capability.
TEST_F(Conventions, AwayLinesAreNeitherKeptNorCarriedToTheNextClient) {
  auto& c = connect();
  exchange(c, "CAP REQ :away-notify\r\nNICK joe\r\n");
  c.close();
  h.sim.run_pending();
  gw.toc.callbacks.buddy_went_away("ann");
  ASSERT_EQ(h.playback().size(), 1u);
  EXPECT_NE(h.playback().front().find("ACTION is away."), std::string::npos);

  auto& next = connect();
  EXPECT_FALSE(gw.irc.irc_away_notify);
  exchange(next, "NICK joe\r\n");
  gw.toc.callbacks.buddy_went_away("ann");
  h.sim.run_pending();
  EXPECT_EQ(next.take_received(), crlf({action("ann", "is away.")}));
}

// ---------- Charset=UTF-8 ----------

// Message text is converted at the TOC side's edge, both ways; names and the lines around the
// text are the same bytes with or without the setting.
TEST_F(Conventions, Utf8ClientTextIsWindows1252ForAimAndBack) {
  struct Case {
    bool utf8;
    std::string typed;     // after "PRIVMSG bob-AIM :"
    std::string to_aim;    // the quoted text of toc_send_im
    std::string from_aim;  // an IM_IN's message
    std::string shown;     // what the client reads of it
  };
  const Case cases[] = {
      {false, "caf\xC3\xA9", "\"caf\xC3\xA9\"", "caf\xE9 &#233;", "caf\xE9 &#233;"},
      {true, "caf\xC3\xA9 \xE4\xB8\xAD \xE2\x82\xAC", "\"caf\xE9 &#20013; \x80\"",
       "caf\xE9 &#233; &#x4E2D; \x80", "caf\xC3\xA9 \xC3\xA9 \xE4\xB8\xAD \xE2\x82\xAC"},
      {true, "caf\xE9", "\"caf\xE9\"", "<b>plain</b>", "plain"},  // Latin-1 from the client
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    gw.toc.text_in_utf8 = c.utf8;
    toc_connected();
    h.sim.advance(kLongestPacingMs);  // the pause after the last case's message is over
    auto& cl = client(false);
    exchange(cl, "PRIVMSG bob-AIM :" + c.typed + "\r\n");
    EXPECT_EQ(toc_data(),
              std::vector<std::string>{"toc_send_im bob " + c.to_aim + std::string(1, '\0')});
    toc_on_im_in(gw.toc, "IM_IN:bob:F:" + c.from_aim);
    h.sim.run_pending();
    EXPECT_EQ(cl.take_received(), crlf({":bob-AIM!bob@" + kHost + " PRIVMSG joe :" + c.shown}));
    cl.close();
    h.sim.run_pending();
    gw.toc.toc_socket->close();
    h.sim.run_pending();
  }
}

TEST_F(Conventions, Utf8AwayTextAndAutoReplyGoOutConvertedOnce) {
  gw.toc.text_in_utf8 = true;
  toc_connected();
  auto& cl = client(false);
  exchange(cl, "AWAY :parti \xC3\xA0 \xE4\xB8\xAD\r\n");
  EXPECT_EQ(gw.toc.away_message, "parti \xC3\xA0 \xE4\xB8\xAD");  // kept as typed
  toc_on_im_in(gw.toc, "IM_IN:ann:F:hi");
  h.sim.run_pending();
  EXPECT_EQ(toc_data(),
            (std::vector<std::string>{
                "toc_set_away \"parti \xE0 &#20013;\"" + std::string(1, '\0'),
                "toc_send_im ann \"parti \xE0 &#20013;\" auto" + std::string(1, '\0')}));
}

// A text refused for its length is told in the characters the user typed, not in bytes: each
// é here is two bytes of UTF-8 and one of Windows-1252.
TEST_F(Conventions, Utf8TextTooLongIsCountedInCharacters) {
  gw.toc.text_in_utf8 = true;
  toc_connected();
  auto& cl = client(false);
  std::string e9;
  for (int i = 0; i < 9000; ++i) e9 += "\xC3\xA9";
  EXPECT_EQ(
      exchange(cl, "PRIVMSG bob-AIM :" + e9 + "\r\n"),
      notice("Not sent: a message of 9000 characters would take more than 4 instant messages."));
  EXPECT_EQ(
      exchange(cl, "AWAY :" + e9.substr(0, 2 * 2100) + "\r\n"),
      notice(
          "Away not set: an away message of 2100 characters is longer than the TOC server takes."));
  EXPECT_THAT(toc_data(), IsEmpty());
}

}  // namespace
}  // namespace irc_test
