// What only the posix INI files do: the file's bytes go to the text rules untranslated, a write
// puts the new content in place of the old one atomically (through a symlink too), and a file
// that cannot be read or written refuses the write. What every backend does with INI values is
// tested in tests/platform_contract, the text rules themselves in tests/platform_ini.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix/ini_file.h"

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
  void put(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  std::string path_;
};

// The file's bytes reach the text rules untranslated, and untouched lines go back unchanged.
TEST_F(IniFile, AnExistingFileIsReadAndRewrittenAsItIs) {
  put("; kept\n[Settings]\r\nEdit1 = \"a b\"\rEdit2=1\n");
  EXPECT_EQ(platform::ini::read(path_, "Settings", "Edit1", "dflt"), "a b");
  platform::ini::write(path_, "Settings", "Edit2", "2");
  EXPECT_EQ(contents(), "; kept\n[Settings]\r\nEdit1 = \"a b\"\rEdit2=2\n");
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
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0),
            "[Settings]\r\nEdit1=old\r\n");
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

TEST_F(IniFile, ADirectoryInThePlaceOfTheFileReadsAsEmptyAndRefusesTheWrite) {
  fs::create_directory(path_);
  EXPECT_EQ(platform::ini::read(path_, "Settings", "Edit1", "dflt"), "dflt");
  EXPECT_THROW(platform::ini::write(path_, "Settings", "Edit1", "x"), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(path_));
}

}  // namespace
