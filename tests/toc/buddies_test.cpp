// The buddy table: what each operation leaves in the table and which events it reports.
#include "toc/buddies.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "tests/toc/toc_session.h"

namespace {

using namespace toc_test;

struct Op {
  enum Kind { add, update, remove, empty } kind;
  int index = 0;  // update, remove
  std::string name;
  std::string signon = "1000";
  std::string user_class = " O";
};

Op add(std::string name, std::string cls = " O", std::string signon = "1000") {
  return {Op::add, 0, std::move(name), std::move(signon), std::move(cls)};
}
Op update(int index, std::string name, std::string cls, std::string signon = "1000") {
  return {Op::update, index, std::move(name), std::move(signon), std::move(cls)};
}
Op remove_at(int index) { return {Op::remove, index, {}, {}, {}}; }
Op empty() { return {Op::empty, 0, {}, {}, {}}; }

struct Entry {
  std::string name;
  std::string signon;
  std::string user_class;
  int is_away;
};

struct Case {
  const char* what;
  std::vector<Op> ops;
  Events events;
  std::vector<Entry> table;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class BuddyTable : public ::testing::TestWithParam<Case> {};

TEST_P(BuddyTable, OperationsLeaveTableAndEvents) {
  TocSession s;
  const Case& c = GetParam();
  for (const auto& op : c.ops) {
    switch (op.kind) {
      case Op::add:
        add_buddy(s.gw.toc, op.name, "0", op.signon, "0", op.user_class);
        break;
      case Op::update:
        update_buddy(s.gw.toc, op.index, op.name, "5", op.signon, "7", op.user_class);
        break;
      case Op::remove:
        remove_buddy(s.gw.toc, op.index);
        break;
      case Op::empty:
        empty_buddy_table(s.gw.toc);
        break;
    }
  }
  EXPECT_EQ(s.events(), c.events);
  ASSERT_EQ(s.gw.toc.buddy_last + 1, static_cast<int>(s.gw.toc.buddies.size()));
  ASSERT_EQ(s.gw.toc.buddies.size(), c.table.size());
  for (std::size_t i = 0; i < c.table.size(); ++i) {
    const auto& got = s.gw.toc.buddies[i];
    EXPECT_EQ(got.screen_name, c.table[i].name) << i;
    EXPECT_EQ(got.signon_time, c.table[i].signon) << i;
    EXPECT_EQ(got.user_class, c.table[i].user_class) << i;
    EXPECT_EQ(got.is_away, c.table[i].is_away) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuddyTable,
    ::testing::Values(
        Case{"an away class is shown at once",
             {add("bob", " OU")},
             {went_away("bob")},
             {{"bob", "1000", " OU", 1}}},
        Case{"an online class shows nothing", {add("bob", " O")}, {}, {{"bob", "1000", " O", 0}}},
        // OSCAR servers always send three characters: " O " is an online buddy, not an away one.
        Case{"a three-character class without U is not away",
             {add("bob", " O ")},
             {},
             {{"bob", "1000", " O ", 0}}},
        Case{"a lone U is not the third character",
             {add("bob", "U"), add("al", "UU")},
             {},
             {{"bob", "1000", "U", 0}, {"al", "1000", "UU", 0}}},
        Case{"back once, then nothing",
             {add("bob", " OU"), update(0, "Bob", " O"), update(0, "Bob", " O")},
             {went_away("bob"), came_back("Bob")},
             {{"Bob", "1000", " O", 0}}},
        Case{"away once, then nothing",
             {add("bob", " O"), update(0, "bob", " OU"), update(0, "bob", "AOU")},
             {went_away("bob")},
             {{"bob", "1000", "AOU", 1}}},
        Case{"an update writes the name as the server last spelled it",
             {add("bob"), update(0, "B O B", " O", "0")},
             {},
             {{"B O B", "0", " O", 0}}},
        Case{"removing index 0 moves the rest up with their fields",
             {add("a", " O", "1"), add("b", " OU", "2"), add("c", " O", "3"), remove_at(0)},
             {went_away("b")},
             {{"b", "2", " OU", 1}, {"c", "3", " O", 0}}},
        Case{"removing the last entry",
             {add("a"), add("b"), remove_at(1)},
             {},
             {{"a", "1000", " O", 0}}},
        Case{"emptying parts the online buddies only",
             {add("a", " O", "1"), add("b", " O", "0"), add("c", " OU", "3"), empty()},
             {went_away("c"), off("a"), off("c")},
             {}},
        Case{"emptying an empty table emits nothing", {empty()}, {}, {}},
        Case{"the same name twice gives two entries",
             {add("bob"), add("bob")},
             {},
             {{"bob", "1000", " O", 0}, {"bob", "1000", " O", 0}}}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Servers write a name as its owner formatted it or normalized: case and spaces do not count.
TEST(FindBuddy, ComparesNamesLessCaseAndSpacesAndFindsTheFirst) {
  TocSession s;
  EXPECT_EQ(find_buddy(s.gw.toc, "john"), -1);  // empty table
  add_buddy(s.gw.toc, "Ann", "0", "0", "0", "");
  add_buddy(s.gw.toc, "John", "0", "0", "0", "");
  add_buddy(s.gw.toc, "JOHN", "0", "0", "0", "");
  add_buddy(s.gw.toc, "Erin Q", "0", "0", "0", "");
  struct {
    const char* asked;
    int found;
  } const cases[] = {{"JOHN", 1},   {"john", 1},      {"John", 1},    {"jo hn", 1}, {"Jon", -1},
                     {"", -1},      {"ann", 0},       {"ANN ", 0},    {"erinq", 3}, {"ErinQ", 3},
                     {"Erin Q", 3}, {"E r i n q", 3}, {"Erin_Q", -1}, {"Erin", -1}};
  for (const auto& c : cases) EXPECT_EQ(find_buddy(s.gw.toc, c.asked), c.found) << c.asked;
}

// The look-up follows every change of the table: entries moved up by a removal, a name
// rewritten by an update, a table emptied and filled again.
TEST(FindBuddy, FollowsTheTableThroughRemovalsUpdatesAndEmptying) {
  TocSession s;
  auto& toc = s.gw.toc;
  add_buddy(toc, "a", "0", "1", "0", " O");
  add_buddy(toc, "Bo B", "0", "1", "0", " O");
  add_buddy(toc, "c", "0", "1", "0", " O");
  add_buddy(toc, "bob", "0", "1", "0", " O");  // the same buddy again, behind the first
  remove_buddy(toc, 0);
  EXPECT_EQ(find_buddy(toc, "a"), -1);
  EXPECT_EQ(find_buddy(toc, "bob"), 0);
  EXPECT_EQ(find_buddy(toc, "C"), 1);
  remove_buddy(toc, 0);
  EXPECT_EQ(find_buddy(toc, "bob"), 1);  // the second entry of that name is now the first
  update_buddy(toc, 1, "Dave", "0", "1", "0", " O");
  EXPECT_EQ(find_buddy(toc, "bob"), -1);
  EXPECT_EQ(find_buddy(toc, "dave"), 1);
  update_buddy(toc, 1, "D ave", "0", "1", "0", " O");
  EXPECT_EQ(find_buddy(toc, "DAVE"), 1);
  empty_buddy_table(toc);
  EXPECT_EQ(find_buddy(toc, "dave"), -1);
  add_buddy(toc, "dave", "0", "1", "0", " O");
  EXPECT_EQ(find_buddy(toc, "Dave"), 0);
  EXPECT_EQ(find_buddy(toc, "c"), -1);
}

TEST(BuddyKey, IsLowerCaseWithoutSpaces) {
  EXPECT_EQ(buddy_key("Erin Q"), "erinq");
  EXPECT_EQ(buddy_key(" A B  C "), "abc");
  EXPECT_EQ(buddy_key("x_Y9\xC9"), "x_y9\xC9");  // only ASCII capitals change
  EXPECT_EQ(buddy_key(""), "");
}

TEST(BuddyPresence, AwayIsTheThirdCharacterU) {
  EXPECT_TRUE(class_is_away(" OU"));
  EXPECT_TRUE(class_is_away("  U"));
  EXPECT_TRUE(class_is_away("AOUx"));
  EXPECT_FALSE(class_is_away(" O "));
  EXPECT_FALSE(class_is_away(std::string(" O\0", 3)));
  EXPECT_FALSE(class_is_away(" O"));
  EXPECT_FALSE(class_is_away(""));
  EXPECT_FALSE(class_is_away(" Ou"));
}

}  // namespace
