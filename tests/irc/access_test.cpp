// Who is served: clients of the user who runs the gateway, others only when the settings say
// so or with the password; PASS before registration; and what the log is told of each line,
// with every secret the dispatcher knows of shown as ***.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "irc/accept.h"
#include "tests/irc/irc_fixture.h"

namespace irc_test {
namespace {

using Kind = platform::PeerOwner::Kind;

// ---------- the owner of the client's end ----------

struct VerdictCase {
  // Used as the suffix of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  Kind kind;
  bool allow_other_users;
  bool password_set;
  // What judge_peer_owner must return for the three inputs above.
  owner_verdict verdict;
};
void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

// An owner who is another user or cannot be found is refused only while both flags are false;
// either flag alone turns the refusal into serve. With a password set, serve means only that the
// client may try: the password is asked for later, at NICK.
const VerdictCase kVerdictCases[] = {
    {"own_user", Kind::same_user, false, false, owner_verdict::serve},
    {"other_user", Kind::other_user, false, false, owner_verdict::refuse_other_user},
    {"owner_not_found", Kind::unknown, false, false, owner_verdict::refuse_unknown_user},
    {"outside_wine", Kind::unlisted_under_wine, false, false, owner_verdict::serve_and_tell},
    {"other_user_allowed", Kind::other_user, true, false, owner_verdict::serve},
    {"owner_not_found_allowed", Kind::unknown, true, false, owner_verdict::serve},
    {"other_user_with_a_password_may_try", Kind::other_user, false, true, owner_verdict::serve},
    {"owner_not_found_with_a_password_may_try", Kind::unknown, false, true, owner_verdict::serve},
};

// judge_peer_owner is a free function, so these tests need no gateway and do not build on IrcTest.
class OwnerVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(OwnerVerdict, FollowsTheOwnerAndTheSettings) {
  const auto& c = GetParam();
  // The text "uid 1" is the same for every row; only the kind and the two flags vary.
  EXPECT_EQ(judge_peer_owner({c.kind, "uid 1"}, c.allow_other_users, c.password_set), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(Table, OwnerVerdict, ::testing::ValuesIn(kVerdictCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct OwnerCase {
  const char* name;
  // The kind decides; the text beside it appears only in the log's reason, as in "(uid 65534)",
  // and not in what the client is told.
  platform::PeerOwner owner;
  bool kept;
  std::string to_client;  // all it hears before it is closed
  // Empty means that the log is not checked for this row, not that nothing may be told.
  std::string told;       // what the log hears of it
};
void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

// For a refusal the client's ERROR line and the log's reason say the same, but only the log names
// the owner. A client outside wine is served like the own user, with a line in the log as the one
// difference.
const OwnerCase kOwnerCases[] = {
    {"own_user_is_served", {Kind::same_user, "uid 1000"}, true, "", ""},
    {"other_user_is_told_and_closed",
     {Kind::other_user, "uid 65534"},
     false,
     "ERROR :Closing link: only the user who runs the gateway may connect\r\n",
     "refused: only the user who runs the gateway may connect (uid 65534)"},
    {"unknown_owner_is_told_and_closed",
     {Kind::unknown, ""},
     false,
     "ERROR :Closing link: the user of this connection cannot be found\r\n",
     "refused: the user of this connection cannot be found"},
    {"client_outside_wine_is_served_and_logged",
     {Kind::unlisted_under_wine, ""},
     true,
     "",
     "kept: served unchecked: wine's table of connections names no owner (a client that runs "
     "outside wine)"},
};

class OwnerRule : public IrcTest, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(OwnerRule, DecidesBeforeAnythingIsRead) {
  const auto& c = GetParam();
  // Has to be on before the client connects, since the verdict is told while the connection is
  // being accepted.
  h.sim.watch_traffic(true);
  // A marker: a refused client must leave it as it is, and a client that is served replaces it
  // with its own nickname.
  gw.irc.irc_nick = "left-over";
  auto& client = h.irc().connect_client("127.0.0.1");
  // Set before run_pending(), so that the owner is known when the gateway comes to judge the
  // connection.
  client.set_owner(c.owner);
  // Sent with the connect: a client that is refused must have none of it read.
  client.send("NICK eve\r\nPRIVMSG #CONTACT_LIST :CONNECT eve pw\r\n");
  h.sim.run_pending();
  EXPECT_EQ(client.open(), c.kept);
  const std::vector<std::string> watched = h.sim.take_watched();
  if (c.kept) {
    EXPECT_EQ(gw.irc.irc_nick, "eve");
    // The CONNECT line sent along with the connect was read and opened the server connection. For
    // a refused client the count stays at 0, which shows the line was not acted on.
    EXPECT_EQ(h.toc().open_count(), 1);
  } else {
    EXPECT_EQ(client.received(), c.to_client);
    EXPECT_EQ(gw.irc.irc_nick, "left-over");
    EXPECT_EQ(h.toc().open_count(), 0);
    EXPECT_THAT(h.playback(), ::testing::IsEmpty());
  }
  if (!c.told.empty()) {
    EXPECT_THAT(watched, ::testing::Contains(c.told));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OwnerRule, ::testing::ValuesIn(kOwnerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IrcTest, AllowOtherUsersServesAClientOfAnotherUser) {
  // With this set and no password, the client of another user gets the normal welcome straight
  // after NICK.
  gw.irc.allow_other_users = true;
  auto& client = h.irc().connect_client("127.0.0.1");
  client.set_owner({Kind::other_user, "uid 65534"});
  h.sim.run_pending();
  // 18 is the length of ":Gatelink 003 eve ", enough to tell the welcome from a refusal without
  // repeating its text.
  EXPECT_EQ(exchange(client, "NICK eve\r\n").substr(0, 18), ":Gatelink 003 eve ");
  EXPECT_TRUE(client.open());
}

// ---------- the IRC password ----------

struct PassCase {
  const char* name;
  // Sent after some other commands and before NICK. It may hold several PASS lines, or none.
  const char* lines;  // before NICK
  bool served;
};
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

// The password must match in full: "s3cre" is one character short and "s3crett" one too long, and
// both fail. When PASS is repeated, the last one decides, whether that turns wrong into right or
// right into wrong.
const PassCase kPassCases[] = {
    {"right", "PASS s3cret\r\n", true},
    {"right_as_a_trailing_word", "PASS :s3cret\r\n", true},
    {"lower_case_command", "pass s3cret\r\n", true},
    {"the_last_one_counts", "PASS wrong\r\nPASS s3cret\r\n", true},
    {"wrong", "PASS s3cre\r\n", false},
    {"longer", "PASS s3crett\r\n", false},
    {"empty", "PASS \r\n", false},
    {"missing", "", false},
    {"right_one_then_a_wrong_one", "PASS s3cret\r\nPASS nope\r\n", false},
};

class IrcPassword : public IrcTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(IrcPassword, IsAskedBeforeRegistration) {
  const auto& c = GetParam();
  // Set before the client connects, so the whole connection runs under the password rule.
  gw.irc.irc_password = "s3cret";
  auto& client = connect();
  // Whatever comes before the password does nothing.
  EXPECT_EQ(exchange(client, "PING x\r\nPRIVMSG #CONTACT_LIST :CONNECT bob pw\r\n"), "");
  // The CONNECT sent before the password was dropped, not put off: no server connection has been
  // opened.
  EXPECT_EQ(h.toc().open_count(), 0);
  // PASS gets no answer, right or wrong. The result shows only when NICK arrives.
  EXPECT_EQ(exchange(client, c.lines), "");
  const std::string answer = exchange(client, "NICK joe\r\n");
  if (c.served) {
    EXPECT_EQ(answer.substr(0, 18), ":Gatelink 003 joe ");
    EXPECT_TRUE(client.open());
  } else {
    // The 464 reply uses the nickname just asked for, yet irc_nick stays empty: the client is
    // closed without being registered.
    EXPECT_EQ(answer,
              ":Gatelink 464 joe :Password incorrect\r\n"
              "ERROR :Closing link: a wrong or missing password\r\n");
    EXPECT_FALSE(client.open());
    EXPECT_EQ(gw.irc.irc_nick, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, IrcPassword, ::testing::ValuesIn(kPassCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The two rules work one after the other: a set password lets another user's client past the owner
// check, and PASS then has to be right before NICK is served.
TEST_F(IrcTest, APasswordLetsAClientOfAnotherUserIn) {
  gw.irc.irc_password = "s3cret";
  auto& client = h.irc().connect_client("127.0.0.1");
  client.set_owner({Kind::other_user, "uid 65534"});
  h.sim.run_pending();
  EXPECT_TRUE(client.open());
  EXPECT_EQ(exchange(client, "PASS s3cret\r\nNICK eve\r\n").substr(0, 18), ":Gatelink 003 eve ");
  // The next client starts without the password given.
  exchange(client, "QUIT :bye\r\n");
  // Having given the right password belongs to one connection. This client sends none and must get
  // 464, even though the one before it was served.
  auto& next = connect();
  EXPECT_EQ(exchange(next, "NICK joe\r\n").substr(0, 22), ":Gatelink 464 joe :Pas");
}

TEST_F(IrcTest, WithoutAPasswordSetPassIsIgnored) {
  auto& client = connect();
  // With no password set, any PASS is taken silently and does not stand in the way of the NICK
  // that follows.
  EXPECT_EQ(exchange(client, "PASS anything\r\n"), "");
  EXPECT_EQ(exchange(client, "NICK joe\r\n").substr(0, 18), ":Gatelink 003 joe ");
}

// ---------- what the log is told ----------

struct ShownCase {
  const char* name;
  // A std::string because one row has a NUL inside. That row gives its length, 46, explicitly,
  // since a plain literal would end at the NUL: 27 characters before it, the NUL, and 18 after it.
  std::string line;  // as the client sends it
  // CR and NUL are gone from the shown line. Where the word after CONNECT is empty or the only
  // one, the name is left blank and the rest is masked, so "CONNECT s3cr3tpw" becomes "CONNECT
  // ***" with two spaces.
  std::string shown;
};
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

// Every form the dispatcher takes as CONNECT, however its words are cut.
const ShownCase kShownCases[] = {
    {"space", "PRIVMSG #CONTACT_LIST :CONNECT alice s3cr3tpw",
     "PRIVMSG #CONTACT_LIST :CONNECT alice ***"},
    {"tab", "PRIVMSG #CONTACT_LIST :CONNECT\talice s3cr3tpw",
     "PRIVMSG #CONTACT_LIST :CONNECT\talice ***"},
    {"colon", "PRIVMSG #CONTACT_LIST :CONNECT:alice s3cr3tpw",
     "PRIVMSG #CONTACT_LIST :CONNECT:alice ***"},
    {"several_spaces", "PRIVMSG #CONTACT_LIST :CONNECT   alice s3cr3tpw",
     "PRIVMSG #CONTACT_LIST :CONNECT  ***"},
    {"lower_case", "privmsg #contact_list :connect alice s3cr3tpw",
     "privmsg #contact_list :connect alice ***"},
    {"cr_inside", "PRIVMSG #CONTACT_LIST :CONNECT\r alice s3cr3tpw",
     "PRIVMSG #CONTACT_LIST :CONNECT alice ***"},
    {"nul_inside", std::string("PRIVMSG #CONTACT_LIST :CONN\0ECT alice s3cr3tpw", 46),
     "PRIVMSG #CONTACT_LIST :CONNECT alice ***"},
    {"more_letters", "PRIVMSG #CONTACT_LIST :CONNECTalice s3cr3tpw",
     "PRIVMSG #CONTACT_LIST :CONNECTalice ***"},
    {"two_word_password", "PRIVMSG #CONTACT_LIST :CONNECT alice s3cr3tpw and more",
     "PRIVMSG #CONTACT_LIST :CONNECT alice ***"},
    {"password_only", "PRIVMSG #CONTACT_LIST :CONNECT s3cr3tpw",
     "PRIVMSG #CONTACT_LIST :CONNECT  ***"},
    {"pass", "PASS s3cr3tpw", "PASS ***"},
    {"pass_lower_case", "pass :s3cr3tpw", "pass ***"},
    {"no_secret", "PRIVMSG bob-AIM :hello s3cr3t", "PRIVMSG bob-AIM :hello s3cr3t"},
};

// Each row runs through a registered client, so the line passes the real dispatcher and not just a
// masking function.
class ShownLine : public IrcTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(ShownLine, HasNoPasswordInIt) {
  const auto& c = GetParam();
  auto& client = registered("joe");
  // Turned on only after registration, so that the first line watched is the one under test and
  // not the client's NICK.
  h.sim.watch_traffic(true);
  exchange(client, c.line + "\r\n");
  const std::vector<std::string> watched = h.sim.take_watched();
  ASSERT_FALSE(watched.empty());
  EXPECT_EQ(watched.front(), "irc <- " + c.shown);
  // Rows with a masked part also check every other line told, since a CONNECT may set off further
  // traffic that could carry the password. The row without a secret is left out, as its text must
  // be shown unchanged.
  if (c.shown.find("***") != std::string::npos) {
    for (const std::string& told : watched)
      EXPECT_EQ(told.find("s3cr3tpw"), std::string::npos) << told;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ShownLine, ::testing::ValuesIn(kShownCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace irc_test
