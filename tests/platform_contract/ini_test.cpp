// INI values through the platform, on real files: a missing file reads as the default, a write
// creates the file, a written value reads back as it was, an existing file keeps what the write
// does not touch, and a file that cannot be written refuses the write. The text rules in
// detail are tested in tests/platform_ini.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

class IniValues : public ::testing::Test, public contract::PlatformFixture {
 protected:
  void SetUp() override {
    dir_ = contract::make_scratch_directory();
    path_ = contract::join_path(dir_, "GATELINK.INI");
  }
  void TearDown() override { contract::remove_scratch_directory(dir_); }
  void put(const std::string& text) { contract::put_file_text(platform, path_, text); }
  std::string contents() { return contract::file_text(platform, path_); }
  std::string read(const std::string& section, const std::string& key) {
    return platform.ini().read(path_, section, key, "dflt");
  }

  std::string dir_;
  std::string path_;
};

TEST_F(IniValues, MissingFileGivesTheDefaultLessTrailingBlanks) {
  EXPECT_EQ(platform.ini().read(path_, "Settings", "Edit3", "6667"), "6667");
  EXPECT_EQ(platform.ini().read(path_, "Settings", "Edit3", "6667  "), "6667");
  EXPECT_EQ(platform.ini().read(path_, "Settings", "Edit3", ""), "");
  EXPECT_FALSE(contract::file_exists(platform, path_)) << "reading never creates the file";
}

TEST_F(IniValues, WriteCreatesTheFile) {
  platform.ini().write(path_, "Settings", "Edit1", "host");
  platform.ini().write(path_, "Settings", "Edit2", "5190");
  EXPECT_EQ(contents(), "[Settings]\r\nEdit1=host\r\nEdit2=5190\r\n");
  EXPECT_EQ(platform.ini().read(path_, "SETTINGS", "edit2", "dflt"), "5190") << "names ignore case";
}

TEST_F(IniValues, WrittenValuesReadBackAsTheyWere) {
  const struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"host name", "toc.oscar.example.net"},   {"number", "5190"}, {"blanks inside", "a b  c"},
      {"equals signs and semicolons", "a=b;c"}, {"empty", ""},      {"bytes above 127", "caf\xe9"},
      {"long", std::string(1000, 'x') + "end"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = "Key" + std::to_string(++n);
    platform.ini().write(path_, "Settings", key, c.value);
    EXPECT_EQ(read("Settings", key), c.value);
  }
  // Every value is still there after the later writes.
  n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read("settings", "KEY" + std::to_string(++n)), c.value);
  }
}

TEST_F(IniValues, RewritingAKeyReplacesItsValue) {
  platform.ini().write(path_, "Settings", "Edit1", "first");
  platform.ini().write(path_, "SETTINGS", "edit1", "second");
  EXPECT_EQ(read("Settings", "Edit1"), "second");
  const std::string text = contents();
  EXPECT_EQ(text.find("first"), std::string::npos) << text;
  EXPECT_EQ(text.find("second"), text.rfind("second")) << "one entry, not two: " << text;
}

// A file someone else wrote: its values read with blanks and quotes dropped, and a write of
// one value keeps the comment, the other values and the other sections.
TEST_F(IniValues, AnExistingFileIsReadAndKept) {
  put("; kept\r\n[Settings]\r\nEdit1 = \"a b\"\r\nEdit2=1\r\n[Other]\r\nk=v\r\n");
  EXPECT_EQ(read("Settings", "Edit1"), "a b");
  platform.ini().write(path_, "Settings", "Edit2", "2");
  platform.ini().write(path_, "Settings", "Edit3", "3");
  EXPECT_EQ(read("Settings", "Edit1"), "a b");
  EXPECT_EQ(read("Settings", "Edit2"), "2");
  EXPECT_EQ(read("Settings", "Edit3"), "3");
  EXPECT_EQ(read("Other", "k"), "v");
  const std::string text = contents();
  EXPECT_EQ(text.rfind("; kept", 0), 0u) << text;
}

TEST_F(IniValues, MissingDirectoryRefusesTheWrite) {
  if (!contract::system_traits().directories)
    GTEST_SKIP() << "the backend's files have no directories";
  const std::string nowhere =
      contract::join_path(contract::join_path(dir_, "no-such-dir"), "GATELINK.INI");
  EXPECT_THROW(platform.ini().write(nowhere, "Settings", "Edit1", "x"), std::runtime_error);
  EXPECT_EQ(platform.ini().read(nowhere, "Settings", "Edit1", "dflt"), "dflt");
  EXPECT_FALSE(contract::file_exists(platform, contract::join_path(dir_, "no-such-dir")));
}

}  // namespace
