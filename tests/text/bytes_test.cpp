#include "text/bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CutCase {
  const char* what;
  std::string got;
  std::string expected;
};

TEST(Bytes, CutsClampAtTheEnds) {
  const std::string s = "hello";
  const CutCase cases[] = {
      {"copy inside", text::copy(s, 2, 3), "ell"},
      {"copy index 0 counts from 1", text::copy(s, 0, 2), "he"},
      {"copy negative index", text::copy(s, -7, 2), "he"},
      {"copy count past the end", text::copy(s, 4, 100), "lo"},
      {"copy from the last byte", text::copy(s, 5, 1), "o"},
      {"copy just past the end", text::copy(s, 6, 1), ""},
      {"copy far past the end", text::copy(s, 1000, 1), ""},
      {"copy count 0", text::copy(s, 1, 0), ""},
      {"copy negative count", text::copy(s, 1, -3), ""},
      {"copy of empty", text::copy("", 1, 5), ""},
      {"copy_from 1", text::copy_from(s, 1), "hello"},
      {"copy_from 0", text::copy_from(s, 0), "hello"},
      {"copy_from negative", text::copy_from(s, -1), "hello"},
      {"copy_from last", text::copy_from(s, 5), "o"},
      {"copy_from past the end", text::copy_from(s, 6), ""},
      {"left", text::left(s, 2), "he"},
      {"left longer than text", text::left(s, 9), "hello"},
      {"left negative", text::left(s, -1), ""},
      {"drop_first", text::drop_first(s, 2), "llo"},
      {"drop_first all", text::drop_first(s, 5), ""},
      {"drop_first more than all", text::drop_first(s, 50), ""},
      {"drop_first negative", text::drop_first(s, -2), "hello"},
      {"drop_last", text::drop_last(s, 2), "hel"},
      {"drop_last all", text::drop_last(s, 5), ""},
      {"drop_last more than all", text::drop_last(s, 9), ""},
      {"drop_last 0", text::drop_last(s, 0), "hello"},
      {"drop_last negative", text::drop_last(s, -1), "hello"},
      {"erase inside", text::erase(s, 2, 2), "hlo"},
      {"erase past the end", text::erase(s, 4, 99), "hel"},
      {"erase index 0 does nothing", text::erase(s, 0, 2), "hello"},
      {"erase negative index", text::erase(s, -1, 2), "hello"},
      {"erase beyond the text", text::erase(s, 6, 1), "hello"},
      {"erase count 0", text::erase(s, 2, 0), "hello"},
      {"remove_all", text::remove_all("a\rb\r\rc", '\r'), "abc"},
      {"remove_all NUL", text::remove_all(std::string("a\0b", 3), '\0'), "ab"},
      {"upper leaves high bytes", text::upper_ascii("ab\xE9z"), "AB\xE9Z"},
      {"lower leaves high bytes", text::lower_ascii("AB\xC9Z@["), "ab\xC9z@["},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

struct PosCase {
  const char* what;
  long got;
  long expected;
};

TEST(Bytes, PositionsCountFromOne) {
  const PosCase cases[] = {
      {"found", text::pos("b", "abc"), 2},
      {"at the start", text::pos("ab", "abc"), 1},
      {"at the end", text::pos("c", "abc"), 3},
      {"absent", text::pos("d", "abc"), 0},
      {"empty needle", text::pos("", "abc"), 0},
      {"empty text", text::pos("a", ""), 0},
      {"needle longer than text", text::pos("abcd", "abc"), 0},
      {"from later", text::pos("a", "abca", 2), 4},
      {"from the found place", text::pos("c", "abc", 3), 3},
      {"from past it", text::pos("a", "abc", 2), 0},
      {"from 0", text::pos("a", "abc", 0), 1},
      {"from negative", text::pos("a", "abc", -3), 1},
      {"from past the end", text::pos("a", "abc", 4), 0},
      {"case matters", text::pos("B", "abc"), 0},
      {"nocase", text::pos_nocase("B", "abc"), 2},
      {"nocase mixed", text::pos_nocase("<BoDy", "x<bODY>"), 2},
      {"nocase is ASCII only", text::pos_nocase("\xC9", "\xE9"), 0},
      {"nocase empty needle", text::pos_nocase("", "abc"), 0},
      {"nocase from", text::pos_nocase("bc", "ABCBC", 3), 4},
      {"nocase from past it", text::pos_nocase("abc", "ABC", 2), 0},
      {"nocase from negative", text::pos_nocase("a", "xA", -1), 2},
      {"nocase needle longer", text::pos_nocase("abcd", "ABC"), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(Bytes, PrefixAndEqualityIgnoreAsciiCaseOnly) {
  EXPECT_TRUE(text::has_prefix_upper("nick bob", "NICK"));
  EXPECT_TRUE(text::has_prefix_upper("NiCk", "NICK"));
  EXPECT_TRUE(text::has_prefix_upper("anything", ""));
  EXPECT_FALSE(text::has_prefix_upper("nic", "NICK"));
  EXPECT_FALSE(text::has_prefix_upper("", "N"));
  EXPECT_FALSE(text::has_prefix_upper("\xE9", "\xC9"));
  EXPECT_TRUE(text::equal_nocase("Gatelink", "GATELINK"));
  EXPECT_FALSE(text::equal_nocase("Gatelink", "Gatelin"));
  EXPECT_FALSE(text::equal_nocase("\xE9", "\xC9"));
  EXPECT_TRUE(text::equal_nocase("", ""));
}

TEST(Bytes, WipeClearsTheSecret) {
  std::string secret = "0x2408105C23001130";
  text::wipe(secret);
  EXPECT_TRUE(secret.empty());
}

TEST(Bytes, WipeOverwritesTheBytesWhereTheyWere) {
  for (std::string secret : {std::string("0x3500"), std::string("0x2408105C23001130")}) {
    const std::size_t n = secret.size();
    const char* held = secret.data();
    text::wipe(secret);
    ASSERT_EQ(secret.data(), held);  // emptying keeps the buffer, short or long
    EXPECT_EQ(std::string(held, n), std::string(n, '\0')) << n;
  }
}

}  // namespace
