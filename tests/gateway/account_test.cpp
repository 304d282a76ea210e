// The account as the server keeps it, end to end on the sim backend: the list the user edits
// saved with toc_set_config and handed back at the next sign-on, BUDDIES, WARN and EVILED,
// idle after IdleMinutes, the profile at sign-on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/gateway/started_gateway.h"
#include "tests/support/toc_frames.h"
#include "toc/buddies.h"

namespace gateway_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

const std::string kSetConfig = "toc_set_config ";

// The configuration a toc_set_config carries, its quoting undone as a TOC server reads it.
std::string config_of(const std::string& command) {
  std::string out;
  std::string arg = command.substr(kSetConfig.size());
  EXPECT_TRUE(arg.size() >= 2 && arg.front() == '"' && arg.back() == '"') << command;
  arg = arg.substr(1, arg.size() - 2);
  for (std::size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] == '\\' && i + 1 < arg.size()) ++i;
    out.push_back(arg[i]);
  }
  return out;
}

std::string set_config(const std::string& config) {
  std::string quoted;
  for (char c : config) {
    if (std::string_view("\"$()[\\]{}").find(c) != std::string_view::npos) quoted += '\\';
    quoted += c;
  }
  return kSetConfig + "\"" + quoted + "\"";
}

std::string in_channel(const std::string& text) {
  return "PRIVMSG #CONTACT_LIST :" + text + "\r\n";
}

// The server's side of the account: the configuration it keeps, replaced by every
// toc_set_config it hears and handed out as CONFIG at each sign-on.
class Account : public StartedGateway {
 protected:
  void SetUp() override {
    first_tick();
    client = &registered_client();
  }

  void sign_on(const std::string& buddy_online = "bob") {
    client->send(in_channel("CONNECT alice secret"));
    sim.run_pending();
    ASSERT_TRUE(toc().connecting());
    toc().accept_connect("127.0.0.1");
    sim.run_pending();
    toc().send(test_support::signon_frame(1));
    sim.run_pending();
    toc().take_sent();  // FLAPON, the SIGNON frame, toc_signon
    toc().send(server_data("SIGN_ON:TOC1.0") + server_data("NICK:Alice"));
    sim.run_pending();
    toc().send(server_data("CONFIG:" + stored));
    sim.run_pending();
    if (!buddy_online.empty())
      toc().send(server_data("UPDATE_BUDDY:" + buddy_online + ":T:0:1000:0: O"));
    sim.advance(10000);
    ASSERT_TRUE(gw.toc.signed_on);
    sign_on_commands = commands();
    lines(*client);
  }

  // What the server heard since the last call; a configuration saved among it is kept.
  std::vector<std::string> commands() {
    std::vector<std::string> got = toc_commands();
    for (const std::string& c : got)
      if (c.rfind(kSetConfig, 0) == 0) stored = config_of(c);
    return got;
  }

  Lines type(const std::string& text) {
    client->send(in_channel(text));
    sim.run_pending();
    return lines(*client);
  }

  std::string stored = "m 1\ng Buddies\nb bob\nb carol\n";
  std::vector<std::string> sign_on_commands;
  platform::sim::ConnectionPeer* client = nullptr;
};

TEST_F(Account, ABuddyAddedInOneSessionIsInTheListOfTheNext) {
  sign_on();
  EXPECT_EQ(type("ADDBUDDY dave"), Lines{notice("Adding buddy: dave")});
  EXPECT_THAT(commands(), ElementsAre("toc_add_buddy dave",
                                      set_config("m 1\ng Buddies\nb bob\nb carol\nb dave\n")));

  type("DISCONNECT");
  commands();
  sign_on("dave");
  EXPECT_EQ(sign_on_commands.at(0), "toc_add_buddy bob carol dave  ");
  ASSERT_GE(find_buddy(gw.toc, "dave"), 0);
  EXPECT_TRUE(buddy_online(gw.toc.buddies[static_cast<std::size_t>(find_buddy(gw.toc, "dave"))]));
  // Taken off again in the second session, and gone from the third.
  type("REMOVEBUDDY dave");
  commands();
  type("DISCONNECT");
  sign_on();
  EXPECT_EQ(sign_on_commands.at(0), "toc_add_buddy bob carol  ");
}

struct ChangeCase {
  const char* what;
  std::string stored;  // as the server hands it out
  std::string typed;
  Lines shown;
  std::vector<std::string> sent;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.what; }

class Change : public Account, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(Change, ShowsSendsAndSaves) {
  stored = GetParam().stored;
  sign_on("");
  EXPECT_EQ(type(GetParam().typed), GetParam().shown);
  EXPECT_EQ(commands(), GetParam().sent);
}

const std::string kTwo = "m 1\ng Buddies\nb bob\nb carol\n";
// 2,030 bytes of configuration are the most one toc_set_config holds: this one has room for
// a buddy line of 7 bytes ("b dave\n"), not of 8.
const std::string kNearlyFull = "m 1\ng B\n" + std::string("b ") + std::string(2012, 'x') + "\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Change,
    ::testing::Values(
        ChangeCase{"AddTwoKeepsTheirSpelling",
                   kTwo,
                   "ADDBUDDY Dave Erin",
                   {notice("Adding buddy: Dave Erin")},
                   {"toc_add_buddy dave erin",
                    set_config("m 1\ng Buddies\nb bob\nb carol\nb Dave\nb Erin\n")}},
        // Nothing new for the saved list: nothing saved, the session's command all the same.
        ChangeCase{"AddKnownSavesNothing",
                   "m 1\ng Buddies\nb Bob Smith\n",
                   "ADDBUDDY bobsmith",
                   {notice("Adding buddy: bobsmith")},
                   {"toc_add_buddy bobsmith"}},
        ChangeCase{"AddToAListWithoutGroups",
                   "m 1\n",
                   "ADDBUDDY dave",
                   {notice("Adding buddy: dave")},
                   {"toc_add_buddy dave", set_config("m 1\ng Buddies\nb dave\n")}},
        ChangeCase{"RemoveSaves",
                   kTwo,
                   "REMOVEBUDDY carol",
                   {notice("Removing buddy: \"carol\"")},
                   {"toc_remove_buddy carol", set_config("m 1\ng Buddies\nb bob\n")}},
        ChangeCase{"PermitSavesModeAndName",
                   kTwo,
                   "PERMIT bob",
                   {notice("Permitting buddy: bob")},
                   {"toc_add_permit bob", set_config("m 3\ng Buddies\nb bob\nb carol\np bob\n")}},
        ChangeCase{"DenySavesModeAndName",
                   kTwo,
                   "DENY Eve",
                   {notice("Denying buddy: Eve")},
                   {"toc_add_deny eve", set_config("m 4\ng Buddies\nb bob\nb carol\nd Eve\n")}},
        ChangeCase{"FitsExactly",
                   kNearlyFull,
                   "ADDBUDDY dave",
                   {notice("Adding buddy: dave")},
                   {"toc_add_buddy dave", set_config(kNearlyFull + "b dave\n")}},
        // Too long to save: the session still changes, the user is told, nothing is saved.
        ChangeCase{"TooLongToSave",
                   kNearlyFull,
                   "ADDBUDDY daves",
                   {notice("Temporarily adding buddy: daves"),
                    notice("The buddy list is too long to save on the server: this change "
                           "lasts until you sign off.")},
                   {"toc_add_buddy daves"}}),
    [](const auto& info) { return info.param.what; });

// Before the server's CONFIG there is no saved list to change: the change is the session's.
TEST_F(Account, BeforeTheConfigurationNothingIsSaved) {
  EXPECT_EQ(type("ADDBUDDY dave"), Lines{notice("Temporarily adding buddy: dave")});
  EXPECT_EQ(type("REMOVEBUDDY dave"), Lines{notice("Temporarily removing buddy: \"dave\"")});
  EXPECT_EQ(type("BUDDIES"),
            Lines{notice("No saved buddy list yet: the server sends it at sign-on.")});
  // After a sign-off the list that was saved is no longer this side's to change.
  sign_on();
  type("DISCONNECT");
  commands();
  EXPECT_EQ(type("ADDBUDDY dave"), Lines{notice("Temporarily adding buddy: dave")});
  EXPECT_THAT(commands(), IsEmpty());
}

// A too-long change is not kept either: the next change saves the list without it.
TEST_F(Account, ATooLongChangeIsNotKeptForTheNextSave) {
  stored = kNearlyFull;
  sign_on("");
  type("ADDBUDDY daves");
  commands();
  type("REMOVEBUDDY " + std::string(2012, 'x'));
  EXPECT_EQ(commands().back(), set_config("m 1\ng B\n"));
}

struct PermissionCase {
  const char* what;
  std::string stored;
  std::vector<std::string> after_buddies;  // what follows toc_add_buddy at sign-on
};
void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.what; }

class SavedPermissions : public Account, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(SavedPermissions, AreHandedToTheServerAtSignOn) {
  stored = GetParam().stored;
  sign_on("");
  ASSERT_FALSE(sign_on_commands.empty());
  EXPECT_EQ(sign_on_commands.front().rfind("toc_add_buddy ", 0), 0u);
  std::vector<std::string> rest(sign_on_commands.begin() + 1, sign_on_commands.end());
  std::vector<std::string> expected = GetParam().after_buddies;
  expected.push_back("toc_init_done");
  EXPECT_EQ(rest, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SavedPermissions,
    ::testing::Values(
        PermissionCase{"PermitAll", "m 1\np al\nd eve\n", {}},
        PermissionCase{"NoMode", "g x\nd eve\n", {}},
        PermissionCase{"DenyAll", "m 2\np al\n", {"toc_add_permit"}},
        PermissionCase{"PermitSome", "m 3\np al\np Erin Q\nd eve\n", {"toc_add_permit al erinq"}},
        PermissionCase{"PermitNone", "m 3\n", {"toc_add_permit "}},
        // A name that could end a word in the command is left out.
        PermissionCase{"DenySome", "m 4\nd eve\nd x$y\np al\n", {"toc_add_deny eve"}}),
    [](const auto& info) { return info.param.what; });

// A server that pauses the connection starts the session over at its SIGN_ON: the saved
// permissions go in again with the buddies.
TEST_F(Account, SavedPermissionsAreHandedInAgainAfterAPause) {
  stored = "m 4\ng Buddies\nb bob\nd eve\n";
  sign_on("");
  toc().send(server_data("PAUSE"));
  sim.run_pending();
  toc().send(server_data("SIGN_ON:TOC1.0"));
  sim.advance(10000);
  EXPECT_THAT(commands(), ElementsAre("toc_add_buddy bob  ", "toc_add_deny eve", "toc_init_done"));
}

// An answer to a warning belongs to the connection it was given on.
TEST_F(Account, AWarningsAnswerDoesNotOutliveTheConnection) {
  sign_on();
  type("WARN bob");
  type("DISCONNECT");
  sign_on();
  toc().send(server_data("UPDATE_BUDDY:bob:T:10:1000:0: O"));
  sim.run_pending();
  EXPECT_THAT(lines(*client), IsEmpty());
}

TEST_F(Account, BuddiesShowsTheSavedListAndWhoIsOnline) {
  stored = "b loose\nm 4\ng Friends\nb bob\nb Erin Q\ng Empty\ng Work\nb carol\nd eve\nd dan\n";
  sign_on();
  toc().send(server_data("UPDATE_BUDDY:ErinQ:T:0:1000:0: OU"));
  sim.run_pending();
  lines(*client);
  type("ADDBUDDY dave");
  EXPECT_EQ(
      type("BUDDIES"),
      (Lines{notice("Buddy list saved on the server:"), notice("  (no group) (0 of 1 online):"),
             notice("    loose"), notice("  Friends (2 of 3 online):"), notice("    bob (online)"),
             notice("    Erin Q (online, away)"), notice("    dave"),
             notice("  Empty (0 of 0 online):"), notice("  Work (0 of 1 online):"),
             notice("    carol"),
             notice("Permit/deny mode: deny some (all but the deny list see you)"),
             notice("Permit list: (none)"), notice("Deny list: eve, dan")}));
}

TEST_F(Account, LongPermitListIsSpreadOverNotices) {
  stored = "m 3\n";
  for (int i = 0; i < 60; ++i) stored += "p permitted" + std::to_string(100 + i) + "\n";
  sign_on("");
  const Lines shown = type("BUDDIES");
  // The title, the mode, the permit list in three notices, the deny list.
  ASSERT_EQ(shown.size(), 6u);
  const std::string head = notice("Permit list: ");
  std::string names;
  for (const std::size_t i : {2u, 3u, 4u}) {
    ASSERT_EQ(shown[i].rfind(head, 0), 0u);
    EXPECT_LE(shown[i].size(), head.size() + 400u);
    if (!names.empty()) names += ", ";
    names += shown[i].substr(head.size());
  }
  std::string expected;
  for (int i = 0; i < 60; ++i)
    expected += (i ? ", permitted" : "permitted") + std::to_string(100 + i);
  EXPECT_EQ(names, expected);
}

TEST_F(Account, WarnSendsTocEvilAndShowsTheAnswer) {
  sign_on();
  EXPECT_EQ(type("WARN Bob"), Lines{notice("Warning Bob.")});
  EXPECT_THAT(commands(), ElementsAre("toc_evil bob norm"));
  // The same level again is no answer; a new one is, once.
  toc().send(server_data("UPDATE_BUDDY:bob:T:0:1000:0: O") +
             server_data("UPDATE_BUDDY:bob:T:10:1000:0: O") +
             server_data("UPDATE_BUDDY:bob:T:20:1000:0: O"));
  sim.run_pending();
  EXPECT_EQ(lines(*client), Lines{notice("The warning level of bob is now 10%.")});
  EXPECT_EQ(type("warn carol anon"), Lines{notice("Warning carol anonymously.")});
  EXPECT_THAT(commands(), ElementsAre("toc_evil carol anon"));
  toc().send(server_data("ERROR:902"));
  sim.run_pending();
  EXPECT_EQ(lines(*client),
            Lines{notice("TOC Error: [ERROR: 902] Warning of user not currently available")});
  toc().send(server_data("EVILED:12:Bob"));
  sim.run_pending();
  EXPECT_EQ(lines(*client),
            Lines{notice("You were warned by Bob. Your warning level is now 12%.")});
}

// ---------- idle ----------

class Idle : public Account {
 protected:
  void SetUp() override {}
  void start(const std::string& settings) {
    if (!settings.empty()) sim.set_ini_file(kSettingsFile, "[Settings]\r\n" + settings);
    Account::SetUp();
    sign_on();
  }
};

TEST_F(Idle, AfterTenMinutesWithoutATypedLineAndBackOnTyping) {
  start("");
  // The client's own traffic is no sign of the user.
  sim.advance(300000);
  client->send("PING :x\r\nISON bob-AIM\r\nWHOIS bob-AIM\r\n");
  sim.advance(300000 - 10000 - 1);  // 10 minutes since SIGN_ON, less one ms
  EXPECT_THAT(commands(), IsEmpty());
  sim.advance(1);
  EXPECT_THAT(commands(), ElementsAre("toc_set_idle 600"));
  sim.advance(3600000);
  EXPECT_THAT(commands(), IsEmpty());
  // Typing ends it, before the message goes out; the count starts again from there.
  client->send("PRIVMSG bob-AIM :hi\r\n");
  sim.run_pending();
  EXPECT_THAT(commands(), ElementsAre("toc_set_idle 0", "toc_send_im bob \"hi\""));
  sim.advance(590000);
  type("BUDDIES");  // a channel command is typed too
  sim.advance(599999);
  EXPECT_THAT(commands(), IsEmpty());
  sim.advance(1);
  EXPECT_THAT(commands(), ElementsAre("toc_set_idle 600"));
}

TEST_F(Idle, AwayAndIdleAreIndependent) {
  start("IdleMinutes=1\r\n");
  client->send("AWAY :lunch\r\n");
  sim.advance(60000);
  EXPECT_THAT(commands(), ElementsAre("toc_set_away \"lunch\"", "toc_set_idle 60"));
  client->send("AWAY\r\n");
  sim.advance(60000);
  EXPECT_THAT(commands(), ElementsAre("toc_set_away"));
}

// Not a whole number of minutes, or below 0: the default. Past what the timer can count:
// the longest it can.
struct IdleSettingCase {
  const char* value;
  std::uint32_t minutes;
  std::uint32_t interval_ms;  // 0: the timer stays off
};
void PrintTo(const IdleSettingCase& c, std::ostream* os) { *os << c.value; }

class IdleSetting : public Idle, public ::testing::WithParamInterface<IdleSettingCase> {};

TEST_P(IdleSetting, IsReadWithItsDefault) {
  start(std::string("IdleMinutes=") + GetParam().value + "\r\n");
  EXPECT_EQ(gw.toc.idle_after_minutes, GetParam().minutes);
  EXPECT_EQ(gw.toc.idle_timer->enabled(), GetParam().interval_ms != 0);
  if (GetParam().interval_ms != 0) {
    EXPECT_EQ(gw.toc.idle_timer->interval(), GetParam().interval_ms);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, IdleSetting,
    ::testing::Values(IdleSettingCase{"", 10, 600000}, IdleSettingCase{"abc", 10, 600000},
                      IdleSettingCase{"-3", 10, 600000}, IdleSettingCase{"1", 1, 60000},
                      IdleSettingCase{"+2", 2, 120000}, IdleSettingCase{"0", 0, 0},
                      IdleSettingCase{"71582", 71582, 71582u * 60000u},
                      IdleSettingCase{"2000000000", 2000000000, 71582u * 60000u}));

TEST_F(Idle, ZeroIsNever) {
  start("IdleMinutes=0\r\n");
  sim.advance(24 * 3600000u);
  EXPECT_THAT(commands(), IsEmpty());
}

TEST_F(Idle, NotCountedAfterTheConnectionEnds) {
  start("IdleMinutes=2\r\n");
  type("DISCONNECT");
  commands();
  sim.advance(3600000);
  EXPECT_THAT(commands(), IsEmpty());
}

// ---------- profile ----------

struct ProfileCase {
  const char* what;
  std::string setting;            // the INI line's value
  std::vector<std::string> sent;  // before toc_init_done
};
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.what; }

class Profile : public Account, public ::testing::WithParamInterface<ProfileCase> {
 protected:
  void SetUp() override {
    sim.set_ini_file(kSettingsFile, "[Settings]\r\nProfile=" + GetParam().setting + "\r\n");
    Account::SetUp();
  }
};

TEST_P(Profile, IsSentAtEachSignOn) {
  for (int i = 0; i < 2; ++i) {
    sign_on("");
    std::vector<std::string> expected = GetParam().sent;
    expected.push_back("toc_init_done");
    ASSERT_GE(sign_on_commands.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(sign_on_commands.begin() + 1, sign_on_commands.end()),
              expected);
    type("DISCONNECT");
  }
}

// "toc_set_info " (13), the quotes and the NUL leave 2,032 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Profile,
    ::testing::Values(ProfileCase{"Empty", "", {}},
                      ProfileCase{"HtmlKeptSpecialsEscaped",
                                  "<b>Hi</b> {there} $5",
                                  {"toc_set_info \"<b>Hi</b> \\{there\\} \\$5\""}},
                      ProfileCase{"CutToOneCommand",
                                  std::string(3000, 'a'),
                                  {"toc_set_info \"" + std::string(2032, 'a') + "\""}},
                      ProfileCase{"CutBeforeAnEscapeThatWouldNotFit",
                                  std::string(2031, 'a') + "$b",
                                  {"toc_set_info \"" + std::string(2031, 'a') + "\""}}),
    [](const auto& info) { return info.param.what; });

}  // namespace
}  // namespace gateway_test
