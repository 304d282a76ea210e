// The host program's command line and its settings directory.
#include "host/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

bool is_directory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(HostOptions, DefaultsAndGivenValues) {
  ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
  const auto defaults = host::parse_options({}, "/opt/gl");
  EXPECT_EQ(defaults.settings_dir, "/xdg/gatelink/");
  EXPECT_EQ(defaults.plugin_path, "/opt/gl/libgatelink.so");
  EXPECT_FALSE(defaults.help);

  const auto given = host::parse_options({"--plugin", "/x/lib.so", "--settings-dir", "/cfg"}, "/opt/gl");
  EXPECT_EQ(given.settings_dir, "/cfg/");  // the separator the settings file name needs
  EXPECT_EQ(given.plugin_path, "/x/lib.so");
  EXPECT_EQ(host::parse_options({"--settings-dir", "/cfg/"}, "/").settings_dir, "/cfg/");
  EXPECT_TRUE(host::parse_options({"--help"}, "/").help);
}

TEST(HostOptions, UnknownOrIncompleteOptionsAreRefused) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--settings-dir"}, {"--plugin"}, {"--verbose"}, {"extra"}}) {
    SCOPED_TRACE(args.front());
    EXPECT_THROW(host::parse_options(args, "/"), std::invalid_argument);
  }
}

TEST(HostOptions, SettingsDirectoryFollowsXdgElseHome) {
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg/");
    EXPECT_EQ(host::default_settings_dir(), "/xdg/gatelink/");
  }
  ScopedEnv home("HOME", "/home/joe");
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv xdg("XDG_CONFIG_HOME", unset);
    EXPECT_EQ(host::default_settings_dir(), "/home/joe/.config/gatelink/");
  }
}

TEST(HostOptions, MissingDirectoriesAreCreatedAndAFileInTheWayIsAnError) {
  char base_template[] = "/tmp/gatelink-host-test-XXXXXX";
  ASSERT_NE(::mkdtemp(base_template), nullptr);
  const std::string base = base_template;
  const std::string nested = base + "/one/two/gatelink/";
  host::make_directories(nested);
  EXPECT_TRUE(is_directory(nested));
  host::make_directories(nested);  // already there: fine

  std::ofstream(base + "/file") << "x";
  EXPECT_THROW(host::make_directories(base + "/file/sub/"), std::runtime_error);
  EXPECT_THROW(host::make_directories(base + "/file"), std::runtime_error);

  ::unlink((base + "/file").c_str());
  for (const char* dir : {"/one/two/gatelink", "/one/two", "/one", ""}) ::rmdir((base + dir).c_str());
  EXPECT_FALSE(is_directory(base));
}

}  // namespace
