// A stored password lives in the settings file: every read of any key takes the whole file in,
// and a write reads it, rebuilds it and writes it out. None of that may leave the password in
// memory given back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "freed_memory_probe.h"
#include "platform/posix/posix_platform.h"

namespace {

void wipe_all_of(std::string& s) {
  volatile char* p = s.data();
  for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

TEST(ReleasedMemoryOnPosix, NoTraceOfAStoredPasswordAfterTheSettingsFileIsUsed) {
  char dir_template[] = "/tmp/gatelink-secrets-XXXXXX";
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  const std::string path = std::string(dir_template) + "/GATELINK.INI";
  {
    // Past the read buffer's size, so that the file arrives in several reads.
    std::ofstream out(path);
    out << "[Settings]\nEdit1=toc.example\n[Account]\nScreenName=alice\nPassword=" << probe::kMarker
        << "-and-more\n[Notes]\n";
    for (int i = 0; i < 400; ++i) out << "Line" << i << "=" << std::string(40, 'x') << "\n";
  }
  probe::look_for({probe::kMarker});
  platform::posix::PosixPlatform posix;
  {
    const probe::Armed armed;
    EXPECT_EQ(posix.ini().read(path, "Settings", "Edit1", ""), "toc.example");
    std::string password = posix.ini().read(path, "Account", "Password", "");
    EXPECT_EQ(password.rfind(probe::kMarker, 0), 0u);
    wipe_all_of(password);
    posix.ini().write(path, "Settings", "Edit1", "toc.example.net");
  }
  EXPECT_EQ(probe::leaks, 0) << "freed blocks that held the password";
  EXPECT_EQ(posix.ini().read(path, "Settings", "Edit1", ""), "toc.example.net");
  std::remove(path.c_str());
  ::rmdir(dir_template);
}

}  // namespace
