// A Save the posix file system refuses: the page's status line says why and the settings file
// keeps its old bytes. The gateway runs on the real posix backend; its start-up tick never
// comes (no message is processed), so nothing opens a port.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "gateway/gateway.h"
#include "gateway/settings.h"
#include "gateway/startup.h"
#include "plugin/exports.h"
#include "plugin/host_records.h"
#include "platform/posix/posix_platform.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class RefusedSave : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "gatelink-save-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    posix_.set_error_sink([this](std::string_view m) { reports_.emplace_back(m); });
  }
  void TearDown() override {
    if (started_) {
      plugin_main("stop", nullptr);
      plugin_main("unload", nullptr);
      gateway_shutdown(gw_);
    }
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }
  void start(const std::string& settings_dir) {
    dir_text_ = settings_dir;
    gateway_startup(gw_, posix_);
    started_ = true;
    TLoadRecord load{};
    load.settings_dir = dir_text_.c_str();
    load.host_text = "test host";
    ASSERT_EQ(plugin_main("load", &load), 0);
  }

  fs::path scratch_;
  std::string dir_text_;
  std::vector<std::string> reports_;
  platform::posix::PosixPlatform posix_;
  TGateway gw_;
  bool started_ = false;
};

// The settings directory is a file: no file can be made inside it.
TEST_F(RefusedSave, WhereTheDirectoryIsAFile) {
  const fs::path not_a_dir = scratch_ / "config";
  std::ofstream(not_a_dir) << "not a directory";
  start(not_a_dir.string() + "/");
  save_settings(gw_);
  EXPECT_TRUE(reports_.empty()) << reports_.front();
  const std::string label = gw_.status_line.shown();
  EXPECT_EQ(label.rfind("Settings not saved: ", 0), 0u) << label;
  EXPECT_NE(label.find(not_a_dir.string() + "/GATELINK.INI: Not a directory"), std::string::npos)
      << label;
  EXPECT_EQ(read_all(not_a_dir), "not a directory");
}

// A read-only settings file: refused even for a privileged user, and its bytes stay.
TEST_F(RefusedSave, AReadOnlyFileKeepsItsBytes) {
  const fs::path file = scratch_ / "GATELINK.INI";
  const std::string old_bytes = "[Settings]\r\nEdit1=old.example.net\r\n; kept\r\n";
  std::ofstream(file, std::ios::binary) << old_bytes;
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  start(scratch_.string() + "/");
  settings edited = gw_.config;
  edited.toc_host = "new.example.net";
  save_settings(gw_, edited);
  EXPECT_TRUE(reports_.empty()) << reports_.front();
  EXPECT_EQ(gw_.status_line.shown().rfind("Settings not saved: cannot write " + file.string(), 0),
            0u)
      << gw_.status_line.shown();
  EXPECT_EQ(read_all(file), old_bytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch_), fs::directory_iterator()), 1)
      << "a temporary file was left";
}

}  // namespace
