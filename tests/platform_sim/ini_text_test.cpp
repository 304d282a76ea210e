// INI values read and written as the profile functions do, on in-memory file texts.
#include <gtest/gtest.h>

#include <string>

#include "platform/sim/ini_text.h"

namespace {

namespace ini = platform::sim::ini_text;

struct ReadCase {
  const char* name;
  std::string text;
  std::string section, key;
  std::string expected;
};

TEST(SimIniText, Read) {
  const ReadCase cases[] = {
      {"plain", "[Settings]\r\nEdit1=toc.example.net\r\n", "Settings", "Edit1", "toc.example.net"},
      {"names ignore case", "[settings]\nEDIT1=a\n", "SETTINGS", "edit1", "a"},
      {"blanks around names and value", "  [ Settings ]  \n  Edit1  =  a b  \n", "Settings", "Edit1",
       "a b"},
      {"quotes dropped", "[S]\nk=\"quoted value\"\n", "S", "k", "quoted value"},
      {"single quotes dropped", "[S]\nk='v'\n", "S", "k", "v"},
      {"unpaired quote kept", "[S]\nk=\"v\n", "S", "k", "\"v"},
      {"empty value is a value", "[S]\nk=\n", "S", "k", ""},
      {"missing key", "[S]\nother=1\n", "S", "k", "<default>"},
      {"missing section", "[T]\nk=1\n", "S", "k", "<default>"},
      {"key of another section", "[T]\nk=1\n[S]\nj=2\n", "S", "k", "<default>"},
      {"first section wins", "[S]\nk=1\n[S]\nk=2\n", "S", "k", "1"},
      {"first key wins", "[S]\nk=1\nk=2\n", "S", "k", "1"},
      {"comment is no entry", "[S]\n;k=1\nk=2\n", "S", "k", "2"},
      {"value keeps later equals signs", "[S]\nk=a=b\n", "S", "k", "a=b"},
      {"last line without line end", "[S]\nk=v", "S", "k", "v"},
      {"empty file", "", "S", "k", "<default>"},
      {"section header without bracket", "[S\nk=v\n", "S", "k", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ini::read(c.text, c.section, c.key, "<default>"), c.expected);
  }
}

struct WriteCase {
  const char* name;
  std::string before;
  std::string section, key, value;
  std::string after;
};

TEST(SimIniText, WriteKeepsEveryOtherLine) {
  const WriteCase cases[] = {
      {"new file", "", "Settings", "Edit1", "h", "[Settings]\r\nEdit1=h\r\n"},
      {"replace value", "[Settings]\r\nEdit1=old\r\nEdit2=5190\r\n", "Settings", "edit1", "new",
       "[Settings]\r\nEdit1=new\r\nEdit2=5190\r\n"},
      {"new key after the section's last entry",
       "; top comment\r\n[Settings]\r\nEdit1=a\r\n\r\n[Other]\r\nx=1\r\n", "Settings", "Edit2", "b",
       "; top comment\r\n[Settings]\r\nEdit1=a\r\nEdit2=b\r\n\r\n[Other]\r\nx=1\r\n"},
      {"new section appended", "[Other]\nx=1\n", "Settings", "Edit1", "a",
       "[Other]\nx=1\n[Settings]\nEdit1=a\n"},
      {"last line without line end", "[Settings]\nEdit1=a", "Settings", "Edit2", "b",
       "[Settings]\nEdit1=a\nEdit2=b\n"},
      {"no line end before a new section", "[Other]\r\nx=1", "S", "k", "v",
       "[Other]\r\nx=1\r\n[S]\r\nk=v\r\n"},
      {"empty section", "[S]\r\n[T]\r\n", "S", "k", "v", "[S]\r\nk=v\r\n[T]\r\n"},
      {"only the first of two keys", "[S]\nk=1\nk=2\n", "S", "k", "3", "[S]\nk=3\nk=2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string after = ini::write(c.before, c.section, c.key, c.value);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(ini::read(after, c.section, c.key, "<default>"), c.value);
  }
}

}  // namespace
