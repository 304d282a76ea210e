// A client that sent CAP: its lines read as IRC defines them (a trailing parameter without its
// colon, a source, tags, runs of spaces), and replies that agree with each other. The same
// lines from the host's component, which never sends CAP, keep the answers it has always had.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gatelink_version.h"
#include "tests/irc/irc_fixture.h"
#include "toc/wiring.h"

namespace irc_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The host part in each buddy's source and in numeric 311. It has to stay above kLineCases: both
// are built at start-up, and objects in one source file are initialized in the order they are
// written.
const std::string kHost = "aim.toc.gatelink";

// Fixes the nick to joe, the one every client here registers with. The text carries its own colon,
// so a case can expect ":ann-AIM bob-AIM" and ": bob-AIM" as different answers.
std::string num(const std::string& code, const std::string& text) {
  return numeric(code, "joe", text);
}
// The NUL that ends a TOC command is added by count, because a string made from a plain literal
// would stop at the first '\0' and lose it.
std::string nul(const std::string& command) { return command + std::string(1, '\0'); }

// Signed on as Me, the TOC connection up, with ann online, bob online and away, cid offline.
class CapClient : public IrcTest {
 protected:
  // Sets the signed-on state and the buddy table directly, with no sign-on exchange. The cases
  // depend on these records: ann's 1000 comes back as the signon time in numeric 317, and cid's 0
  // makes WHOIS answer 401.
  CapClient() {
    toc_connected();
    gw.toc.signed_on = true;
    gw.toc.aim_name = "Me";
    add_buddy_record("ann", "1000", "0", " O ");
    add_buddy_record("bob", "1000", "5", " OU");
    add_buddy_record("cid", "0", "0", " O ");
  }

  // Registers joe and hands back the live connection. The greeting is thrown away, so a test that
  // needs to read it, as the playback tests do, must connect by itself.
  ConnectionPeer& client(bool cap, const std::string& caps = "") {
    auto& c = connect();
    // CAP LS goes ahead of NICK and USER and CAP END comes last, since capability negotiation
    // holds registration open until then. With no caps the REQ line is left out, and the client
    // still counts as one that sent CAP.
    if (cap)
      exchange(c, "CAP LS 302\r\n" + (caps.empty() ? "" : "CAP REQ :" + caps + "\r\n") +
                      "NICK joe\r\nUSER joe 0 * :Joe\r\nCAP END\r\n");
    else
      exchange(c, "NICK joe\r\nUSER joe 0 * :Joe\r\n");
    // Drops whatever registration sent to TOC, so that a later toc_data() shows only what the
    // tested line caused.
    toc_data();
    return c;
  }
};

// One line with the whole reply expected for each kind of client. An empty reply means silence,
// not "unchecked". What goes to TOC is compared for the CAP client only.
struct LineCase {
  const char* name;
  // Without its line ending; both tests append "\r\n".
  std::string line;
  std::string plain;  // the host's component
  std::string cap;    // a CAP client
  std::vector<std::string> cap_to_toc;
};
// GoogleTest finds this by argument type and prints the case's name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

std::string ctcp_answer(const std::string& from, const std::string& text) {
  return ":" + from + "-AIM!" + from + "@" + kHost + " NOTICE joe :\x01" + text + "\x01\r\n";
}

// The wording differs from the plain client's "You have no longer marked", so the away_back case
// needs both texts.
const std::string kUnaway = num("305", ":You are no longer marked as being away");

// Where \x01 is followed by a letter from A to F, the literal is split in two: a hex escape takes
// in every hex digit after it, so "\x01ACTION" in one piece would swallow the A and the C.
const LineCase kLineCases[] = {
    {"help_without_colon", "PRIVMSG #CONTACT_LIST HELP", "", help_lines(), {}},
    {"help_spaced_lower_case",
     "privmsg   #contact_list   :help",
     num("401", " :No such nick/channel"),
     help_lines(),
     {}},
    {"help_with_tags_and_source",
     "@label=1;+typing=done :joe!u@h PRIVMSG #CONTACT_LIST :HELP",
     "",
     help_lines(),
     {}},
    {"add_buddy_without_colon",
     "PRIVMSG #CONTACT_LIST ADDBUDDY",
     "",
     notice("Temporarily adding buddy: "),
     {nul("toc_add_buddy ")}},
    {"add_buddy_words_without_colon",
     "PRIVMSG #CONTACT_LIST ADDBUDDY dee  eve",
     "",
     notice("Temporarily adding buddy: dee eve"),
     {nul("toc_add_buddy dee eve")}},
    {"ping_colon",
     "PING :abc",
     ":Gatelink PONG Gatelink ::abc\r\n",
     ":Gatelink PONG Gatelink :abc\r\n",
     {}},
    {"ping_with_source", ":joe PING abc", "", ":Gatelink PONG Gatelink :abc\r\n", {}},
    {"ping_with_tags", "@a=b PING  abc", "", ":Gatelink PONG Gatelink :abc\r\n", {}},
    {"ison_colon_list",
     "ISON :ann-AIM cid-AIM bob-AIM",
     num("303", ": bob-AIM"),
     num("303", ":ann-AIM bob-AIM"),
     {}},
    {"ison_no_leading_space", "ISON ann-AIM", num("303", ": ann-AIM"), num("303", ":ann-AIM"), {}},
    {"away_back",
     "AWAY",
     num("305", ":You have no longer marked as being away"),
     kUnaway,
     {nul("toc_set_away")}},
    {"away_without_colon",
     "AWAY gone",
     num("306", ":You have been marked as being away"),
     num("306", ":You have been marked as being away"),
     {nul("toc_set_away \"gone\"")}},
    {"whois_unknown_ends",
     "WHOIS nobody-AIM",
     num("401", "nobody-AIM :No such nick/channel"),
     num("401", "nobody-AIM :No such nick/channel") + num("318", "nobody-AIM :End of /WHOIS list"),
     {}},
    {"whois_offline_by_typed_nick",
     "WHOIS cid",
     num("401", "cid-AIM :No such nick/channel"),
     num("401", "cid :No such nick/channel") + num("318", "cid :End of /WHOIS list"),
     {}},
    {"whois_colon",
     "WHOIS :ann-AIM",
     num("401", ":ann-AIM :No such nick/channel"),
     num("311", "ann-AIM ann " + kHost + " * :AIM Buddy") +
         num("312", "ann-AIM Gatelink :Connected via: INTERNET, and is currently here") +
         num("320", "ann-AIM :has a warning level of 0%") +
         num("317", "ann-AIM 0 1000 :seconds idle, signon time") + num("318", "ann-AIM :End"),
     {}},
    {"message_without_colon", "PRIVMSG ann-AIM hi", "", "", {nul("toc_send_im ann \"hi\"")}},
    {"names_no_operator",
     "NAMES #CONTACT_LIST",
     num("353", "@ #CONTACT_LIST :@joe @Gatelink ann-AIM bob-AIM") +
         num("366", "#CONTACT_LIST :End"),
     num("353", "@ #CONTACT_LIST :joe @Gatelink ann-AIM bob-AIM") +
         num("366", "#CONTACT_LIST :End"),
     {}},
    {"topic_refused_as_no_operator",
     "TOPIC #CONTACT_LIST :mine",
     num("482", "#CONTACT_LIST :You're not channel operator"),
     num("482", "#CONTACT_LIST :You're not channel operator"),
     {}},
    // CTCP requests other than ACTION stay here, answered in the buddy's name by the gateway.
    {"ctcp_version",
     "PRIVMSG bob-AIM :\x01VERSION\x01",
     "",
     ctcp_answer("bob",
                 "VERSION Gatelink " GATELINK_VERSION ", answering for bob-AIM, who is on AIM"),
     {}},
    {"ctcp_version_lower_case_offline_buddy",
     "PRIVMSG cid-aim :\x01version\x01",
     "",
     ctcp_answer("cid",
                 "VERSION Gatelink " GATELINK_VERSION ", answering for cid-AIM, who is on AIM"),
     {}},
    {"ctcp_ping_echoes",
     "PRIVMSG ann-AIM :\x01PING 1798804800 123\x01",
     "",
     ctcp_answer("ann", "PING 1798804800 123"),
     {}},
    {"ctcp_time",
     "PRIVMSG ann-AIM :\x01TIME\x01",
     "",
     ctcp_answer("ann", "TIME 2027-01-01T12:00:00.000Z (Gatelink)"),
     {}},
    {"ctcp_clientinfo",
     "PRIVMSG ann-AIM :\x01"
     "CLIENTINFO\x01",
     "",
     ctcp_answer("ann", "CLIENTINFO ACTION CLIENTINFO PING TIME VERSION"),
     {}},
    {"ctcp_other",
     "PRIVMSG ann-AIM :\x01"
     "FINGER\x01",
     "",
     ctcp_answer("ann",
                 "ERRMSG FINGER :not answered: ann-AIM is on AIM, which has no CTCP (Gatelink)"),
     {}},
    {"ctcp_action_still_sent",
     "PRIVMSG ann-AIM :\x01"
     "ACTION waves\x01",
     "",
     "",
     {nul("toc_send_im ann \"/me waves\"")}},
    {"tag_message_passed_over", "@+typing=active TAGMSG ann-AIM", "", "", {}},
    {"tags_alone", "@a=b", "", "", {}},
};

// Each table row runs once per TEST_P below, each time with a fresh fixture, so no row sees what
// another left behind.
class CapEachLine : public CapClient, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CapEachLine, FromTheHostsComponent) {
  auto& c = client(false);
  EXPECT_EQ(exchange(c, GetParam().line + "\r\n"), GetParam().plain);
}

TEST_P(CapEachLine, FromACapClient) {
  auto& c = client(true);
  // Set right before the line is sent, so that ctcp_time can expect exactly 12:00:00.000.
  h.sim.set_utc_time_ms(1798804800000);  // 2027-01-01T12:00:00.000Z
  EXPECT_EQ(exchange(c, GetParam().line + "\r\n"), GetParam().cap);
  // Read after the exchange, which is what makes the line take effect. The empty lists matter too:
  // for the CTCP rows other than ACTION they show that the request did not go on to AIM.
  EXPECT_EQ(toc_data(), GetParam().cap_to_toc);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, CapEachLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CapClient, ChannelCommandsWithoutColonSignOffAndOn) {
  // The table tests do without these handlers; this test takes the TOC connection down and opens
  // it again.
  attach_toc_handlers(gw.toc);
  auto& c = client(true);
  exchange(c, "PRIVMSG #CONTACT_LIST DISCONNECT\r\n");
  EXPECT_FALSE(gw.toc.signed_on);
  EXPECT_FALSE(gw.toc.toc_socket->active());
  // The name ends at the first space and is stored in lower case, so "Bob" is kept as "bob" and
  // the rest of the line is the password.
  exchange(c, "PRIVMSG #CONTACT_LIST :CONNECT Bob my  pw\r\n");
  EXPECT_EQ(gw.toc.login_name, "bob");
  // One open from the fixture's toc_connected() and one from this CONNECT.
  EXPECT_EQ(h.toc().open_count(), 2);
}

// A CTCP request from AIM reaches a CAP client as text, which it would otherwise answer to the
// buddy; the host's component gets the bytes as they came.
TEST_F(CapClient, IncomingCtcpRequestIsShownAsText) {
  // Both kinds of client take their turn on the same gateway, which is why each pass ends by
  // closing its connection and running what is pending.
  for (const bool cap : {true, false}) {
    auto& c = client(cap);
    // Calls the callback directly, so no TOC frame has to be built or parsed.
    gw.toc.callbacks.im_received("ann", "\x01VERSION\x01", false);
    gw.toc.callbacks.im_received("ann", "/me waves", false);
    h.sim.run_pending();
    const std::string prefix = ":ann-AIM!ann@" + kHost + " PRIVMSG joe :";
    // Only the VERSION request differs, losing its two \x01 bytes for the CAP client. The "/me"
    // message becomes an ACTION for both, so ACTION keeps its \x01 bytes.
    EXPECT_EQ(c.take_received(), prefix + (cap ? "VERSION" : "\x01VERSION\x01") + "\r\n" + prefix +
                                     "\x01"
                                     "ACTION waves\x01\r\n");
    c.close();
    h.sim.run_pending();
  }
}

TEST_F(CapClient, NickWithColonAndBareQuit) {
  auto& c = connect();
  // The nick must be stored without the colon, or every reply addressed to it would carry one.
  exchange(c, "CAP LS\r\nNICK :joe\r\nCAP END\r\n");
  EXPECT_EQ(gw.irc.irc_nick, "joe");
  exchange(c, "QUIT\r\n");
  EXPECT_FALSE(c.open());
}

// ---------- kept lines and server-time ----------

constexpr std::int64_t kNoon = 1798804800000;  // 2027-01-01T12:00:00.000Z

// The tests call kept_while_away() first, then connect a new client and pass its whole welcome to
// replayed(). The client that left had sent CAP in all three, so the form of the playback follows
// the client that reads it.
class CapPlayback : public CapClient {
 protected:
  // joe leaves; ann writes at 12:00:05.250 local "12:00:05"; then the next client comes.
  void kept_while_away() {
    auto& c = client(true);
    c.close();
    h.sim.run_pending();
    // Two separate clocks: the time tag comes from the UTC milliseconds, the [Recvd:] stamp from
    // the local text. Noon plus 5250 ms gives 12:00:05.250.
    h.sim.set_utc_time_ms(kNoon + 5250);
    h.sim.set_local_time_text("12:00:05");
    gw.toc.callbacks.im_received("ann", "hi", false);
    gw.toc.callbacks.buddy_went_away("ann");
    // Moves on to 12:01:00.000, so a line tagged with the time of sending cannot pass for one
    // tagged with the time received.
    h.sim.set_utc_time_ms(kNoon + 60000);
  }
  // Returns the welcome from the start of the line holding "Welcome back" to its end. Cutting at
  // the line's start keeps a time tag in front of it; this relies on an earlier line having ended
  // before the match.
  std::string replayed(const std::string& welcome) {
    const std::string from = "Welcome back";
    const auto at = welcome.find(from);
    // Without a playback the result is empty, which equals none of the expected texts, so the
    // comparison fails.
    if (at == std::string::npos) return "";
    return welcome.substr(welcome.rfind("\r\n", at) + 2);
  }
};

TEST_F(CapPlayback, ServerTimeCarriesTheTimeReceivedAndNoStamp) {
  kept_while_away();
  auto& c = connect();
  const std::string welcome = exchange(
      c, "CAP LS 302\r\nCAP REQ :server-time\r\nNICK joe\r\nUSER joe 0 * :Joe\r\nCAP END\r\n");
  // The two notices are made at replay and carry this time; the two kept lines between them carry
  // 12:00:05.250.
  const std::string now = "@time=2027-01-01T12:01:00.000Z ";
  EXPECT_EQ(replayed(welcome),
            now + notice("Welcome back, here's what happened while you were disconnected:") +
                "@time=2027-01-01T12:00:05.250Z :ann-AIM!ann@" + kHost + " PRIVMSG joe :hi\r\n" +
                "@time=2027-01-01T12:00:05.250Z :ann-AIM!ann@" + kHost +
                " PRIVMSG #CONTACT_LIST :\x01"
                "ACTION is away.\x01\r\n" +
                now + notice("End of playback."));
}

TEST_F(CapPlayback, WithoutServerTimeTheStampStays) {
  kept_while_away();
  auto& c = connect();
  // In the ACTION the stamp goes before the closing \x01, so it stays part of the action's text.
  EXPECT_EQ(replayed(exchange(c, "CAP LS 302\r\nNICK joe\r\nCAP END\r\n")),
            notice("Welcome back, here's what happened while you were disconnected:") +
                ":ann-AIM!ann@" + kHost + " PRIVMSG joe :hi [Recvd:12:00:05]\r\n" +
                ":ann-AIM!ann@" + kHost +
                " PRIVMSG #CONTACT_LIST :\x01"
                "ACTION is away. [Recvd:12:00:05]\x01\r\n" +
                notice("End of playback."));
}

TEST_F(CapPlayback, TheHostsComponentReadsItAsAlways) {
  kept_while_away();
  auto& c = connect();
  // The plain client's notice says "heres" with no apostrophe, where a CAP client gets "here's";
  // the kept lines are the same as for a CAP client without server-time.
  EXPECT_EQ(replayed(exchange(c, "NICK joe\r\n")),
            notice("Welcome back, heres what happened while you were disconnected:") +
                ":ann-AIM!ann@" + kHost + " PRIVMSG joe :hi [Recvd:12:00:05]\r\n" +
                ":ann-AIM!ann@" + kHost +
                " PRIVMSG #CONTACT_LIST :\x01"
                "ACTION is away. [Recvd:12:00:05]\x01\r\n" +
                notice("End of playback."));
}

}  // namespace
}  // namespace irc_test
