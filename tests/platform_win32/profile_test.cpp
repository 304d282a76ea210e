// INI values through the profile functions, the behaviour the text rules of platform/ini_text
// imitate for the other backends: the same files must read the same here and there, and a
// write must leave the file the rules say it leaves.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/ini_text.h"
#include "win32_fixture.h"

namespace {

using win32_test::PlatformFixture;

class Profile : public ::testing::Test, public PlatformFixture {
 protected:
  void SetUp() override {
    char temp[MAX_PATH + 1];
    const DWORD n = ::GetTempPathA(sizeof temp, temp);
    ASSERT_GT(n, 0u);
    dir = std::string(temp, n) + "gatelink-profile-" + std::to_string(::GetCurrentProcessId()) +
          "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(::CreateDirectoryA(dir.c_str(), nullptr));
    path = dir + "\\GATELINK.INI";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void put(const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  std::string file() {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir, path;
};

struct ReadCase {
  const char* what;
  const char* content;
  const char* section;
  const char* key;
  const char* default_value;
  const char* expected;
};

TEST_F(Profile, ReadsWhatTheTextRulesRead) {
  const ReadCase cases[] = {
      {"plain", "[Settings]\r\nEdit1=toc.example.net\r\nEdit2=5190\r\n", "Settings", "Edit2", "x",
       "5190"},
      {"names without case", "[settings]\r\nEDIT1=host\r\n", "SETTINGS", "edit1", "x", "host"},
      {"blanks around", "  [ Settings ]  \r\n  Edit3  =  6668  \r\n", "Settings", "Edit3", "x",
       "6668"},
      {"double quotes", "[S]\r\nk=\"quoted value\"\r\n", "S", "k", "x", "quoted value"},
      {"single quotes", "[S]\r\nk='quoted'\r\n", "S", "k", "x", "quoted"},
      {"an equals sign in the value", "[S]\r\nk=a=b\r\n", "S", "k", "x", "a=b"},
      {"comment line", "[S]\r\n;k=commented\r\nk=real\r\n", "S", "k", "x", "real"},
      {"first of two entries", "[S]\r\nk=first\r\nk=second\r\n", "S", "k", "x", "first"},
      {"other section", "[A]\r\nk=a\r\n[B]\r\nk=b\r\n", "B", "k", "x", "b"},
      {"line feeds only", "[S]\nk=v\n", "S", "k", "x", "v"},
      {"no last line end", "[S]\r\nk=v", "S", "k", "x", "v"},
      {"missing key", "[S]\r\nother=1\r\n", "S", "k", "fallback", "fallback"},
      {"missing section", "[T]\r\nk=1\r\n", "S", "k", "fallback", "fallback"},
      {"default less its trailing blanks", "", "S", "k", "fallback  ", "fallback"},
      {"empty value", "[S]\r\nk=\r\n", "S", "k", "x", ""},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    put(c.content);
    const std::string got = platform.ini().read(path, c.section, c.key, c.default_value);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(platform::ini::read_value(c.content, c.section, c.key, c.default_value), got)
        << "the text rules read it otherwise";
  }
}

TEST_F(Profile, AMissingFileReadsAsDefaultsAndIsNotCreated) {
  EXPECT_EQ(platform.ini().read(path, "Settings", "Edit2", "5190"), "5190");
  EXPECT_FALSE(std::filesystem::exists(path));
}

struct WriteCase {
  const char* what;
  const char* content;  // nullptr: no file yet
  const char* section;
  const char* key;
  const char* value;
  const char* expected;
};

TEST_F(Profile, WritesTheFileTheTextRulesWrite) {
  const WriteCase cases[] = {
      {"a new file", nullptr, "Settings", "Edit1", "toc.example.net",
       "[Settings]\r\nEdit1=toc.example.net\r\n"},
      {"a new key", "[Settings]\r\nEdit1=h\r\n", "Settings", "Edit2", "5190",
       "[Settings]\r\nEdit1=h\r\nEdit2=5190\r\n"},
      {"a value replaced, the file's spelling of the key kept",
       "[Settings]\r\nEDIT1=old\r\nEdit2=5190\r\n", "Settings", "Edit1", "new",
       "[Settings]\r\nEDIT1=new\r\nEdit2=5190\r\n"},
      {"a new section at the end", "[Other]\r\na=1\r\n", "Settings", "Checkbox1", "0",
       "[Other]\r\na=1\r\n[Settings]\r\nCheckbox1=0\r\n"},
      {"the key into the section it belongs to", "[Settings]\r\nEdit1=h\r\n[Other]\r\na=1\r\n",
       "Settings", "Checkbox2", "1", "[Settings]\r\nEdit1=h\r\nCheckbox2=1\r\n[Other]\r\na=1\r\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path);
    if (c.content) put(c.content);
    platform.ini().write(path, c.section, c.key, c.value);
    const std::string written = file();
    EXPECT_EQ(written, c.expected);
    EXPECT_EQ(platform::ini::with_value(c.content ? c.content : "", c.section, c.key, c.value),
              written)
        << "the text rules write it otherwise";
    EXPECT_EQ(platform.ini().read(path, c.section, c.key, "x"), c.value);
  }
}

// A directory where the file should be: nothing can be written there, whoever runs this.
TEST_F(Profile, APlaceThatCannotBeWrittenRefusesTheWrite) {
  ASSERT_TRUE(::CreateDirectoryA(path.c_str(), nullptr));
  EXPECT_THROW(platform.ini().write(path, "Settings", "Edit1", "new"), std::runtime_error);
  EXPECT_EQ(platform.ini().read(path, "Settings", "Edit1", "none"), "none");
}

}  // namespace
