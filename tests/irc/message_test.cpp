// The message reader: tags with their escapes, the source, the command, middle parameters and
// the trailing one with or without its colon, and lines too short or odd to hold them all.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "irc/message.h"

namespace {

using Tags = std::vector<std::pair<std::string, std::string>>;
using Params = std::vector<std::string>;

struct ReadCase {
  const char* name;
  std::string line;
  Tags tags;
  std::string source;
  std::string command;
  Params params;
  bool trailing;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const ReadCase kCases[] = {
    {"trailing_without_colon",
     "PRIVMSG #CONTACT_LIST DISCONNECT",
     {},
     "",
     "PRIVMSG",
     {"#CONTACT_LIST", "DISCONNECT"},
     false},
    {"trailing_with_colon",
     "PRIVMSG bob-AIM :hi there",
     {},
     "",
     "PRIVMSG",
     {"bob-AIM", "hi there"},
     true},
    {"colon_nick", "NICK :joe", {}, "", "NICK", {"joe"}, true},
    {"source", ":joe!u@h PING abc", {}, "joe!u@h", "PING", {"abc"}, false},
    {"tags_and_source",
     "@a=b;c;d= :s PING :x y",
     {{"a", "b"}, {"c", ""}, {"d", ""}},
     "s",
     "PING",
     {"x y"},
     true},
    // \: ; \s space, \\ backslash, \r \n, an unknown escape is its byte, a lone end is dropped.
    {"tag_escapes",
     "@k=x\\sy\\:z\\\\w\\q\\r\\n\\ CMD",
     {{"k", "x y;z\\wq\r\n"}},
     "",
     "CMD",
     {},
     false},
    {"empty_tags_skipped", "@;a=1;; CMD", {{"a", "1"}}, "", "CMD", {}, false},
    {"spaces_are_one",
     "  PRIVMSG   bob-AIM    :a  b",
     {},
     "",
     "PRIVMSG",
     {"bob-AIM", "a  b"},
     true},
    {"trailing_spaces", "PING x   ", {}, "", "PING", {"x"}, false},
    {"empty_trailing", "AWAY :", {}, "", "AWAY", {""}, true},
    {"colon_in_trailing", "PRIVMSG x ::) a:b", {}, "", "PRIVMSG", {"x", ":) a:b"}, true},
    {"many_middles", "USER joe 0 * :Joe Q", {}, "", "USER", {"joe", "0", "*", "Joe Q"}, true},
    {"command_only", "QUIT", {}, "", "QUIT", {}, false},
    {"empty", "", {}, "", "", {}, false},
    {"only_spaces", "   ", {}, "", "", {}, false},
    {"only_at", "@", {}, "", "", {}, false},
    {"only_colon", ":", {}, "", "", {}, false},
    {"tags_only", "@a=b", {{"a", "b"}}, "", "", {}, false},
    {"source_only", ":src ", {}, "src", "", {}, false},
};

class Reads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reads, EachPart) {
  const ReadCase& c = GetParam();
  const irc_message m = read_irc_message(c.line);
  EXPECT_EQ(m.tags, c.tags);
  EXPECT_EQ(m.source, c.source);
  EXPECT_EQ(m.command, c.command);
  EXPECT_EQ(m.params, c.params);
  EXPECT_EQ(m.trailing, c.trailing);
}

INSTANTIATE_TEST_SUITE_P(Table, Reads, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reads, WipeLeavesNoTextBehind) {
  irc_message m = read_irc_message("@t=v :src PRIVMSG #CONTACT_LIST :CONNECT me secret");
  wipe(m);
  for (const auto& [name, value] : m.tags)
    EXPECT_EQ((name + value).find_first_not_of('\0'), std::string::npos);
  for (const std::string& p : m.params) EXPECT_EQ(p.find("secret"), std::string::npos);
  EXPECT_EQ(m.source.find("src"), std::string::npos);
}

}  // namespace
