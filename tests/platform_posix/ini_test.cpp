// INI values on real files: the profile functions' reading rules, writes that keep every other
// line, and the atomic replacement of the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/ini.h"

namespace {

namespace fs = std::filesystem;

class IniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "gatelink-ini-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    path_ = (dir_ / "GATELINK.INI").string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  void put(const std::string& text) {
    std::ofstream(path_, std::ios::binary) << text;
  }
  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  std::string path_;
};

struct ReadCase {
  const char* name;
  const char* file;
  const char* section;
  const char* key;
  const char* expected;
};

class IniRead : public IniFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniRead, FindsTheValueOrGivesTheDefault) {
  const ReadCase& c = GetParam();
  put(c.file);
  EXPECT_EQ(platform::ini::read(path_, c.section, c.key, "dflt"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ProfileRules, IniRead,
    ::testing::Values(
        ReadCase{"plain", "[Settings]\r\nEdit1=toc.example.net\r\n", "Settings", "Edit1", "toc.example.net"},
        ReadCase{"lf_lines", "[Settings]\nEdit2=5190\n", "Settings", "Edit2", "5190"},
        ReadCase{"no_final_newline", "[Settings]\nEdit2=5190", "Settings", "Edit2", "5190"},
        ReadCase{"names_ignore_case", "[settings]\r\nEDIT1=x\r\n", "SETTINGS", "edit1", "x"},
        ReadCase{"blanks_dropped", "  [ Settings ]  \r\n  Edit1 =  a b  \r\n", "Settings", "Edit1", "a b"},
        ReadCase{"double_quotes_dropped", "[S]\nk=\" padded \"\n", "S", "k", " padded "},
        ReadCase{"single_quotes_dropped", "[S]\nk='x'\n", "S", "k", "x"},
        ReadCase{"unpaired_quote_kept", "[S]\nk=\"x\n", "S", "k", "\"x"},
        ReadCase{"empty_value", "[S]\nk=\n", "S", "k", ""},
        ReadCase{"value_keeps_equals", "[S]\nk=a=b;c\n", "S", "k", "a=b;c"},
        ReadCase{"first_key_wins", "[S]\nk=1\nk=2\n", "S", "k", "1"},
        ReadCase{"first_section_wins", "[S]\nk=1\n[S]\nk=2\nj=3\n", "S", "j", "dflt"},
        ReadCase{"key_of_other_section", "[A]\nk=1\n[B]\nj=2\n", "B", "k", "dflt"},
        ReadCase{"key_before_any_section", "k=1\n[S]\nj=2\n", "S", "k", "dflt"},
        ReadCase{"comment_is_no_key", "[S]\n;k=1\n", "S", "k", "dflt"},
        ReadCase{"line_without_equals", "[S]\nk\n", "S", "k", "dflt"},
        ReadCase{"missing_section", "[Other]\nk=1\n", "S", "k", "dflt"},
        ReadCase{"missing_key", "[S]\nj=1\n", "S", "k", "dflt"},
        ReadCase{"empty_file", "", "S", "k", "dflt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFile, MissingFileGivesTheDefaultLessTrailingBlanks) {
  EXPECT_EQ(platform::ini::read(path_, "Settings", "Edit3", "6667"), "6667");
  EXPECT_EQ(platform::ini::read(path_, "Settings", "Edit3", "6667  "), "6667");
  EXPECT_FALSE(fs::exists(path_)) << "reading never creates the file";
}

struct WriteCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

class IniWrite : public IniFile, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWrite, ChangesOneLineAndKeepsTheRest) {
  const WriteCase& c = GetParam();
  put(c.before);
  platform::ini::write(path_, c.section, c.key, c.value);
  EXPECT_EQ(contents(), c.after);
  EXPECT_EQ(platform::ini::read(path_, c.section, c.key, "?"), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    ProfileRules, IniWrite,
    ::testing::Values(
        WriteCase{"replaces_value", "; mine\r\n[Settings]\r\nEdit1=old\r\nEdit2=5190\r\n", "Settings", "Edit1",
                  "new", "; mine\r\n[Settings]\r\nEdit1=new\r\nEdit2=5190\r\n"},
        WriteCase{"keeps_the_key_spelling", "[SETTINGS]\r\n  EDIT1 = old  \r\n", "Settings", "edit1", "new",
                  "[SETTINGS]\r\nEDIT1=new\r\n"},
        WriteCase{"adds_key_after_last_entry", "[Settings]\r\nEdit1=a\r\n\r\n[Other]\r\nx=1\r\n", "Settings",
                  "Edit2", "5190", "[Settings]\r\nEdit1=a\r\nEdit2=5190\r\n\r\n[Other]\r\nx=1\r\n"},
        WriteCase{"adds_key_to_empty_section", "[Settings]\r\n[Other]\r\n", "Settings", "Edit2", "1",
                  "[Settings]\r\nEdit2=1\r\n[Other]\r\n"},
        WriteCase{"appends_section", "[Other]\r\nx=1\r\n", "Settings", "Checkbox1", "1",
                  "[Other]\r\nx=1\r\n\r\n[Settings]\r\nCheckbox1=1\r\n"},
        WriteCase{"follows_lf_lines", "[Other]\nx=1\n", "Settings", "Checkbox1", "0",
                  "[Other]\nx=1\n\n[Settings]\nCheckbox1=0\n"},
        WriteCase{"ends_an_unterminated_last_line", "[Settings]\nEdit1=a", "Settings", "Edit2", "b",
                  "[Settings]\nEdit1=a\nEdit2=b\n"},
        WriteCase{"replaces_only_the_first_key", "[S]\nk=1\nk=2\n", "S", "k", "3", "[S]\nk=3\nk=2\n"},
        WriteCase{"keeps_comments_and_odd_lines", "[S]\n;k=x\nno equals here\n[broken\nk=1\n", "S", "k", "2",
                  "[S]\n;k=x\nno equals here\n[broken\nk=2\n"},
        WriteCase{"empty_file", "", "Settings", "Edit3", "6667", "[Settings]\r\nEdit3=6667\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFile, WriteCreatesTheFile) {
  platform::ini::write(path_, "Settings", "Edit1", "host");
  platform::ini::write(path_, "Settings", "Edit2", "5190");
  EXPECT_EQ(contents(), "[Settings]\r\nEdit1=host\r\nEdit2=5190\r\n");
}

// The new file is renamed over the old one: whoever still holds the old file sees it whole,
// and nothing of the temporary file is left beside it.
TEST_F(IniFile, WriteReplacesTheFileAtomically) {
  put("[Settings]\r\nEdit1=old\r\n");
  ::chmod(path_.c_str(), 0640);
  struct stat before {};
  ASSERT_EQ(::stat(path_.c_str(), &before), 0);
  const int old_fd = ::open(path_.c_str(), O_RDONLY);
  ASSERT_GE(old_fd, 0);

  platform::ini::write(path_, "Settings", "Edit1", "new");

  char buf[64] = {};
  const ssize_t n = ::pread(old_fd, buf, sizeof buf - 1, 0);
  ::close(old_fd);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "[Settings]\r\nEdit1=old\r\n");
  EXPECT_EQ(contents(), "[Settings]\r\nEdit1=new\r\n");

  struct stat after {};
  ASSERT_EQ(::stat(path_.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u) << "the file keeps its mode";
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST_F(IniFile, WriteThroughASymlinkUpdatesItsTarget) {
  const std::string real = (dir_ / "real.ini").string();
  std::ofstream(real, std::ios::binary) << "[S]\nk=1\n";
  fs::create_symlink(real, path_);
  platform::ini::write(path_, "S", "k", "2");
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(platform::ini::read(real, "S", "k", "?"), "2");
}

TEST_F(IniFile, ReadOnlyFileRefusesTheWriteAndStaysAsItWas) {
  put("[Settings]\r\nEdit1=old\r\n");
  ::chmod(path_.c_str(), 0444);
  EXPECT_THROW(platform::ini::write(path_, "Settings", "Edit1", "new"), std::runtime_error);
  EXPECT_EQ(contents(), "[Settings]\r\nEdit1=old\r\n");
}

TEST_F(IniFile, MissingDirectoryRefusesTheWrite) {
  const std::string nowhere = (dir_ / "no-such-dir" / "GATELINK.INI").string();
  EXPECT_THROW(platform::ini::write(nowhere, "Settings", "Edit1", "x"), std::runtime_error);
  EXPECT_EQ(platform::ini::read(nowhere, "Settings", "Edit1", "dflt"), "dflt");
}

}  // namespace
