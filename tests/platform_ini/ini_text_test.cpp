// The INI text rules that every backend shares: what a value reads as, and what writing one
// does to the rest of the file.
#include "platform/ini_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::ini::read_value;
using platform::ini::with_value;

struct ReadCase {
  const char* name;
  const char* content;
  const char* section;
  const char* key;
  const char* expected;  // "dflt" is the default
};

TEST(IniText, ReadFindsTheValueOrGivesTheDefault) {
  const ReadCase cases[] = {
      {"crlf lines", "[Settings]\r\nEdit1=toc.example.net\r\n", "Settings", "Edit1",
       "toc.example.net"},
      {"lf lines", "[Settings]\nEdit2=5190\n", "Settings", "Edit2", "5190"},
      {"cr-only lines", "[Settings]\rEdit1=a\rEdit2=5190\r", "Settings", "Edit2", "5190"},
      {"last line without line end", "[Settings]\nEdit2=5190", "Settings", "Edit2", "5190"},
      {"names ignore case", "[settings]\r\nEDIT1=x\r\n", "SETTINGS", "edit1", "x"},
      {"blanks around names and value", "  [ Settings ]  \r\n \t Edit1 =  a b \t\r\n", "Settings",
       "Edit1", "a b"},
      {"blanks around the names asked for", "[Settings]\nEdit1=x\n", " Settings\t", " Edit1 ", "x"},
      {"double quotes dropped, blanks inside kept", "[S]\nk= \" padded \" \n", "S", "k",
       " padded "},
      {"single quotes dropped", "[S]\nk='x'\n", "S", "k", "x"},
      {"unpaired quote kept", "[S]\nk=\"x\n", "S", "k", "\"x"},
      {"unequal quotes kept", "[S]\nk='x\"\n", "S", "k", "'x\""},
      {"a lone quote is the value", "[S]\nk=\"\n", "S", "k", "\""},
      {"empty value is a value", "[S]\nk=\n", "S", "k", ""},
      {"value keeps later equals signs and semicolons", "[S]\nk=a=b;c\n", "S", "k", "a=b;c"},
      {"empty key is a key", "[S]\n=v\n", "S", "", "v"},
      {"empty key is not any key", "[S]\n=v\n", "S", "k", "dflt"},
      {"first key wins", "[S]\nk=1\nK=2\n", "S", "k", "1"},
      {"first section wins", "[S]\nk=1\n[s]\nk=2\nj=3\n", "S", "k", "1"},
      {"later section of the same name is not read", "[S]\nk=1\n[s]\nk=2\nj=3\n", "S", "j", "dflt"},
      {"key of another section", "[A]\nk=1\n[B]\nj=2\n", "B", "k", "dflt"},
      {"key before any section", "k=1\n[S]\nj=2\n", "S", "k", "dflt"},
      {"comments are no entries", "[S]\n;k=1\n  ; k=0\nk=2\n", "S", "k", "2"},
      {"line without equals is no entry", "[S]\nk\nk=1\n", "S", "k", "1"},
      {"header name runs to the last bracket", "[a]b]\nk=1\n", "a]b", "k", "1"},
      {"unclosed bracket is no header", "[S]\n[broken\nk=1\n", "S", "k", "1"},
      {"unclosed bracket opens no section", "[S\nk=v\n", "S", "k", "dflt"},
      {"missing section", "[Other]\nk=1\n", "S", "k", "dflt"},
      {"missing key", "[S]\nj=1\n", "S", "k", "dflt"},
      {"empty file", "", "S", "k", "dflt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_value(c.content, c.section, c.key, "dflt"), c.expected);
  }
}

TEST(IniText, DefaultLosesItsTrailingBlanksOnly) {
  EXPECT_EQ(read_value("", "Settings", "Edit3", "6667"), "6667");
  EXPECT_EQ(read_value("", "Settings", "Edit3", "6667  \t"), "6667");
  EXPECT_EQ(read_value("[Settings]\n", "Settings", "Edit3", " 66 67 "), " 66 67");
  EXPECT_EQ(read_value("[S]\nk= 1 \n", "S", "k", "dflt "), "1")
      << "a found value ignores the default";
}

struct WriteCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

TEST(IniText, WriteChangesOneLineAndKeepsTheRest) {
  const WriteCase cases[] = {
      {"empty file gets crlf lines", "", "Settings", "Edit3", "6667",
       "[Settings]\r\nEdit3=6667\r\n"},
      {"names lose their blanks", "", " Settings ", "\tEdit3 ", "6667",
       "[Settings]\r\nEdit3=6667\r\n"},
      {"replaces the value", "; mine\r\n[Settings]\r\nEdit1=old\r\nEdit2=5190\r\n", "Settings",
       "Edit1", "new", "; mine\r\n[Settings]\r\nEdit1=new\r\nEdit2=5190\r\n"},
      {"keeps the file's spelling of the key", "[SETTINGS]\r\n  EDIT1 = old  \r\n", "Settings",
       "edit1", "new", "[SETTINGS]\r\nEDIT1=new\r\n"},
      {"empty value", "[S]\r\nk=1\r\n", "S", "k", "", "[S]\r\nk=\r\n"},
      {"new key after the section's last entry, before the blank line",
       "[Settings]\r\nEdit1=a\r\n\r\n[Other]\r\nx=1\r\n", "Settings", "Edit2", "5190",
       "[Settings]\r\nEdit1=a\r\nEdit2=5190\r\n\r\n[Other]\r\nx=1\r\n"},
      {"new key in an empty section", "[Settings]\r\n[Other]\r\n", "Settings", "Edit2", "1",
       "[Settings]\r\nEdit2=1\r\n[Other]\r\n"},
      {"new key in the first of two sections of a name", "[S]\nk=1\n[s]\nj=2\n", "S", "j", "3",
       "[S]\nk=1\nj=3\n[s]\nj=2\n"},
      {"new section appended without a blank line", "[Other]\r\nx=1\r\n", "Settings", "Checkbox1",
       "1", "[Other]\r\nx=1\r\n[Settings]\r\nCheckbox1=1\r\n"},
      {"follows lf lines", "[Other]\nx=1\n", "Settings", "Checkbox1", "0",
       "[Other]\nx=1\n[Settings]\nCheckbox1=0\n"},
      {"follows cr-only lines", "[A]\rx=1\r", "A", "y", "2", "[A]\rx=1\ry=2\r"},
      {"follows the first line end of a mixed file", "[A]\r\nx=1\n", "A", "y", "2",
       "[A]\r\nx=1\ny=2\r\n"},
      {"ends an unterminated last line before a new key", "[Settings]\nEdit1=a", "Settings",
       "Edit2", "b", "[Settings]\nEdit1=a\nEdit2=b\n"},
      {"ends an unterminated last line before a new section", "[Other]\r\nx=1", "S", "k", "v",
       "[Other]\r\nx=1\r\n[S]\r\nk=v\r\n"},
      {"replaced last line stays unterminated", "[S]\nk=1", "S", "k", "2", "[S]\nk=2"},
      {"replaces only the first key", "[S]\nk=1\nk=2\n", "S", "k", "3", "[S]\nk=3\nk=2\n"},
      {"keeps comments and odd lines", "[S]\n;k=x\nno equals here\n[broken\nk=1\n", "S", "k", "2",
       "[S]\n;k=x\nno equals here\n[broken\nk=2\n"},
      {"a commented-out key is no key", "[S]\n;k=x\n", "S", "k", "2", "[S]\n;k=x\nk=2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string after = with_value(c.before, c.section, c.key, c.value);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(read_value(after, c.section, c.key, "?"), c.value);
    EXPECT_EQ(with_value(after, c.section, c.key, c.value), after) << "the same value again";
  }
}

// Files built from odd lines with every kind of line end: whichever key is written reads back
// as written, every other key reads as before, and writing it again changes nothing.
TEST(IniText, WritingOneKeyLeavesEveryOtherValueAlone) {
  const char* const pieces[] = {"[S]", " [ s ] ", "[T]", "[broken", "k=1", " K = \"2\" ", ";k=3",
                                "j=4", "k",       "=5",  "",        "  ",  "; note",      "x=a=b"};
  const char* const ends[] = {"\r\n", "\n", "\r"};
  const char* const sections[] = {"S", "T", "U"};
  const char* const keys[] = {"k", "j", "x", "new", ""};
  std::mt19937 random(20240611);
  for (int round = 0; round < 300; ++round) {
    std::string content;
    const int lines = static_cast<int>(random() % 12);
    for (int i = 0; i < lines; ++i) {
      content += pieces[random() % std::size(pieces)];
      if (i + 1 < lines || random() % 3 != 0) content += ends[random() % std::size(ends)];
    }
    SCOPED_TRACE(testing::PrintToString(content));
    const auto s = sections[random() % std::size(sections)];
    const auto k = keys[random() % std::size(keys)];
    const std::string after = with_value(content, s, k, "written");
    EXPECT_EQ(read_value(after, s, k, "?"), "written") << s << "/" << k;
    EXPECT_EQ(with_value(after, s, k, "written"), after);
    for (const auto other_s : sections) {
      for (const auto other_k : keys) {
        if (std::string(other_s) == s && std::string(other_k) == k) continue;
        EXPECT_EQ(read_value(after, other_s, other_k, "?"),
                  read_value(content, other_s, other_k, "?"))
            << other_s << "/" << other_k << " after writing " << s << "/" << k;
      }
    }
  }
}

}  // namespace
