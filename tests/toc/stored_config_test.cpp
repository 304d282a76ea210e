// The stored configuration as text: read, changed and written back, with what other clients
// saved in it (groups, their order, lines of other kinds) kept as it was.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "toc/saved_list.h"
#include "toc/stored_config.h"

namespace {

struct ChangeCase {
  const char* what;
  std::string before;
  std::function<bool(stored_config&)> change;
  bool changed;
  std::string after;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.what; }

class ConfigChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ConfigChange, WritesBackTheWholeConfiguration) {
  stored_config config = parse_config(GetParam().before);
  EXPECT_EQ(GetParam().change(config), GetParam().changed);
  EXPECT_EQ(config_text(config), GetParam().after);
}

auto add(std::string name) {
  return [name](stored_config& c) { return config_add_buddy(c, name); };
}
auto remove(std::string name) {
  return [name](stored_config& c) { return config_remove_buddy(c, name); };
}
auto permit(std::string name) {
  return [name](stored_config& c) { return config_permit(c, name); };
}
auto deny(std::string name) {
  return [name](stored_config& c) { return config_deny(c, name); };
}
auto nothing() {
  return [](stored_config&) { return false; };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigChange,
    ::testing::Values(
        // Read and written back unchanged: what no change touches stays, in its order.
        ChangeCase{"UnknownLinesAndOrderKept",
                   "m 3\ng Friends\nb alice\nx something else\ng Work\nb bob\np alice\nd eve\n"
                   "toc2 extra\n",
                   nothing(), false,
                   "m 3\ng Friends\nb alice\nx something else\ng Work\nb bob\np alice\nd eve\n"
                   "toc2 extra\n"},
        ChangeCase{"CrLfEmptyLinesAndMissingLastLineFeed", "m 1\r\n\r\ng Buddies\r\n\nb al",
                   nothing(), false, "m 1\ng Buddies\nb al\n"},
        ChangeCase{"EmptyStaysEmpty", "", nothing(), false, ""},
        // Added to the first group, after its last buddy, whatever groups follow.
        ChangeCase{"AddToTheFirstGroup", "m 1\ng Friends\nb alice\nb bob\ng Work\nb dave\n",
                   add("carol"), true, "m 1\ng Friends\nb alice\nb bob\nb carol\ng Work\nb dave\n"},
        ChangeCase{"AddToAnEmptyFirstGroup", "g Friends\ng Work\nb dave\n", add("Carol"), true,
                   "g Friends\nb Carol\ng Work\nb dave\n"},
        ChangeCase{"AddPastOtherLinesOfTheGroup", "g Friends\nb alice\nx note\np bob\n",
                   add("carol"), true, "g Friends\nb alice\nb carol\nx note\np bob\n"},
        ChangeCase{"AddWithoutAnyGroupMakesBuddies", "m 1\np bob\n", add("carol"), true,
                   "m 1\np bob\ng Buddies\nb carol\n"},
        ChangeCase{"AddToNothing", "", add("carol"), true, "g Buddies\nb carol\n"},
        // Kept as typed, compared normalized: in any group, spaces and case aside.
        ChangeCase{"AddAgainIsNoChange", "g Friends\nb alice\ng Work\nb Erin Q\n", add("erinq"),
                   false, "g Friends\nb alice\ng Work\nb Erin Q\n"},
        ChangeCase{"AddNamedLikeAGroupIsAdded", "g carol\n", add("carol"), true,
                   "g carol\nb carol\n"},
        ChangeCase{"RemoveFromEveryGroup", "g A\nb bob\nb al\ng B\nb BOB\np bob\n", remove("Bob"),
                   true, "g A\nb al\ng B\np bob\n"},
        ChangeCase{"RemoveFormattedByNormalized", "g A\nb Erin Q\n", remove("erinq"), true,
                   "g A\n"},
        ChangeCase{"RemoveAbsentIsNoChange", "g A\nb al\n", remove("bob"), false, "g A\nb al\n"},
        // Permit and deny switch the mode, as the server's commands do, and keep both lists.
        ChangeCase{"PermitSetsModeThree", "m 1\ng A\nb al\nd eve\n", permit("al"), true,
                   "m 3\ng A\nb al\nd eve\np al\n"},
        ChangeCase{"PermitWithoutAModeLine", "g A\n", permit("al"), true, "m 3\ng A\np al\n"},
        ChangeCase{"PermitAgainIsNoChange", "m 3\np Al\n", permit("al"), false, "m 3\np Al\n"},
        ChangeCase{"PermitNoneOnlySwitches", "m 4\nd eve\n", permit(""), true, "m 3\nd eve\n"},
        ChangeCase{"DenySetsModeFour", "m 3\np al\n", deny("eve"), true, "m 4\np al\nd eve\n"},
        ChangeCase{"DenyKnownNameInDenyModeIsNoChange", "m 4\nd eve\n", deny("EVE"), false,
                   "m 4\nd eve\n"}),
    [](const auto& info) { return info.param.what; });

TEST(ConfigRead, GroupsModeAndLists) {
  const stored_config config = parse_config(
      "b loose\nm 4\ng Friends\nb alice\nb Erin Q\ng Empty\ng Work\nb bob\n"
      "p pat\nd dan\nd don\n");
  const std::vector<config_group> groups = config_groups(config);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].name, "");
  EXPECT_EQ(groups[0].buddies, std::vector<std::string>{"loose"});
  EXPECT_EQ(groups[1].name, "Friends");
  EXPECT_EQ(groups[1].buddies, (std::vector<std::string>{"alice", "Erin Q"}));
  EXPECT_EQ(groups[2].name, "Empty");
  EXPECT_TRUE(groups[2].buddies.empty());
  EXPECT_EQ(groups[3].buddies, std::vector<std::string>{"bob"});
  EXPECT_EQ(config_mode(config), kDenySome);
  EXPECT_EQ(config_values(config, 'p'), std::vector<std::string>{"pat"});
  EXPECT_EQ(config_values(config, 'd'), (std::vector<std::string>{"dan", "don"}));
}

TEST(ConfigRead, ModeOtherThanOneToFourIsPermitAll) {
  for (const char* text : {"", "m 0\n", "m 5\n", "m 33\n", "m\n", "m x\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(config_mode(parse_config(text)), kPermitAll);
  }
  EXPECT_EQ(config_mode(parse_config("m 2\n")), kDenyAll);
}

// One quoted argument whose lines end in a line feed; the TOC specials escaped. A command
// past 2,048 bytes, its NUL included, is not made at all.
TEST(SetConfigCommand, QuotedWholeAndWithinTheLimit) {
  EXPECT_EQ(set_config_command(parse_config("m 1\ng Fun {x}\nb al\n")),
            "toc_set_config \"m 1\ng Fun \\{x\\}\nb al\n\"");
  // "toc_set_config " (15), the quotes (2) and the NUL leave 2,030 bytes for the text: a
  // buddy line "b " + name + "\n" of 2,030 bytes fits, one byte more does not.
  stored_config fits;
  fits.lines = {"b " + std::string(2027, 'a')};
  EXPECT_EQ(set_config_command(fits).size(), 2047u);
  stored_config over;
  over.lines = {"b " + std::string(2028, 'a')};
  EXPECT_EQ(set_config_command(over), "");
  // Each escape counts.
  stored_config escaped;
  escaped.lines = {"g " + std::string(2026, 'a') + "$"};
  EXPECT_EQ(set_config_command(escaped), "");
}

}  // namespace
