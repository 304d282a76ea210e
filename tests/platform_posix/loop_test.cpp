// What only the posix message loop does: the time text from the locale, signals as messages,
// running until a handler quits, and the one process-wide instance. The loop's contract with
// every backend is tested in tests/platform_contract.
#include <time.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/posix_platform.h"

namespace {

class Loop : public ::testing::Test {
 protected:
  platform::posix::PosixPlatform platform;
};

TEST(LoopTimeText, FollowsTheUsersTimeFormat) {
  const char* saved = std::getenv("LC_ALL");
  const std::string keep = saved ? saved : "";
  ::setenv("LC_ALL", "C", 1);
  {
    platform::posix::PosixPlatform c_platform;
    EXPECT_TRUE(std::regex_match(c_platform.local_time_text(), std::regex(R"(\d\d:\d\d:\d\d)")))
        << c_platform.local_time_text();
  }
  const locale_t us = ::newlocale(LC_TIME_MASK, "en_US.UTF-8", locale_t{});
  if (us != locale_t{}) {
    ::freelocale(us);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    platform::posix::PosixPlatform us_platform;
    EXPECT_TRUE(
        std::regex_match(us_platform.local_time_text(), std::regex(R"(\d\d?:\d\d:\d\d [AP]M)")))
        << us_platform.local_time_text();
  }
  if (saved)
    ::setenv("LC_ALL", keep.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
}

TEST_F(Loop, SignalsArriveAsMessages) {
  std::vector<int> got;
  platform.watch_signals({SIGUSR1, SIGUSR2}, [&](int signo) { got.push_back(signo); });
  std::raise(SIGUSR2);
  std::raise(SIGUSR1);
  EXPECT_TRUE(got.empty()) << "nothing runs outside process_messages";
  platform.wait_for_message(platform::kWaitForever);  // returns: the signal is pending
  platform.process_messages();
  EXPECT_EQ(got, (std::vector<int>{SIGUSR2, SIGUSR1}));
}

TEST_F(Loop, RunLastsUntilAHandlerQuits) {
  int ticks = 0;
  auto timer = platform.create_timer();
  timer->set_interval(5);
  timer->on_timer = [&] {
    if (++ticks == 3) platform.quit();
  };
  timer->set_enabled(true);
  platform.run();
  EXPECT_EQ(ticks, 3);
}

// The handlers' exceptions end up on stderr, one line each, when no sink is set.
TEST_F(Loop, ReportsGoToStderrWithoutASink) {
  auto timer = platform.create_timer();
  timer->set_interval(1);
  timer->on_timer = [&] {
    timer->set_enabled(false);
    throw std::runtime_error("boom");
  };
  timer->set_enabled(true);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 100 && timer->enabled(); ++i) {
    platform.wait_for_message(50);
    platform.process_messages();
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gatelink: boom\n"), std::string::npos) << err;
}

TEST(LoopInstance, OneProcessWideInstance) {
  EXPECT_EQ(&platform::posix::instance(), &platform::posix::instance());
}

}  // namespace
