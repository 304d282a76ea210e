// The posix message loop itself: sleeping when idle, the clock, time text, randomness, name
// lookup, signals as messages, and the one boundary that catches handlers' exceptions.
#include <time.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "loopback.h"
#include "platform/posix/posix_listen_socket.h"

namespace {

using posix_test::PlatformFixture;

double cpu_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double wall_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

class Loop : public ::testing::Test, public PlatformFixture {};

// An idle loop with an open listener, a connected client and a far-off timer sleeps in poll():
// 300 ms of waiting cost (next to) no processor time.
TEST_F(Loop, IdleWaitSleepsInsteadOfSpinning) {
  auto listener = platform.create_listen_socket();
  listener->open();
  auto client = platform.create_client_socket();
  client->set_host("127.0.0.1");
  client->set_port(static_cast<platform::posix::PosixListenSocket&>(*listener).bound_port());
  client->open();
  ASSERT_TRUE(pump_until([&] { return client->active() && listener->connection_count() == 1; }));
  auto timer = platform.create_timer();
  timer->set_interval(60000);
  timer->on_timer = [] {};
  timer->set_enabled(true);
  platform.process_messages();

  const double cpu0 = cpu_ms(), wall0 = wall_ms();
  platform.wait_for_message(300);
  const double cpu = cpu_ms() - cpu0, wall = wall_ms() - wall0;
  EXPECT_GE(wall, 299.0);
  EXPECT_LT(cpu, 30.0) << "wall " << wall << " ms";
}

TEST_F(Loop, WaitEndsAtTheNextTimerDeadlineAndRunsNothing) {
  int fired = 0;
  auto timer = platform.create_timer();
  timer->set_interval(50);
  timer->on_timer = [&] { ++fired; };
  const double start = wall_ms();
  timer->set_enabled(true);
  platform.wait_for_message(platform::kWaitForever);
  EXPECT_GE(wall_ms() - start, 50.0);
  EXPECT_EQ(fired, 0) << "waiting delivers nothing";
  platform.process_messages();
  EXPECT_EQ(fired, 1);
}

TEST_F(Loop, WaitWithoutAnythingPendingTimesOut) {
  const double start = wall_ms();
  platform.wait_for_message(40);
  EXPECT_GE(wall_ms() - start, 39.0);
}

TEST_F(Loop, TickCountIsTheMonotonicClockInMilliseconds) {
  const auto before = static_cast<std::uint32_t>(static_cast<std::uint64_t>(wall_ms()));
  const std::uint32_t tick = platform.tick_count();
  const auto after = static_cast<std::uint32_t>(static_cast<std::uint64_t>(wall_ms()));
  EXPECT_LE(tick - before, after - before + 1);
}

TEST_F(Loop, RandomIntsStayInRangeAndReachBothEnds) {
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int v = platform.random_int(1, 6);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 6);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(platform.random_int(7, 7), 7);
}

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
    EXPECT_TRUE(std::regex_match(us_platform.local_time_text(), std::regex(R"(\d\d?:\d\d:\d\d [AP]M)")))
        << us_platform.local_time_text();
  }
  if (saved)
    ::setenv("LC_ALL", keep.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
}

TEST_F(Loop, ReverseLookupNamesLoopbackAndGivesEmptyForNonsense) {
  EXPECT_EQ(platform.reverse_lookup("127.0.0.1"), "localhost");
  EXPECT_EQ(platform.reverse_lookup("not an address"), "");
  EXPECT_EQ(platform.reverse_lookup(""), "");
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

TEST_F(Loop, HandlerExceptionsAreReportedAndTheLoopGoesOn) {
  int calls = 0;
  auto a = platform.create_timer();
  auto b = platform.create_timer();
  a->set_interval(1);
  b->set_interval(1);
  a->on_timer = [&] {
    ++calls;
    a->set_enabled(false);
    throw std::runtime_error("boom");
  };
  b->on_timer = [&] {
    ++calls;
    b->set_enabled(false);
    throw 42;
  };
  a->set_enabled(true);
  b->set_enabled(true);
  ASSERT_TRUE(pump_until([&] { return calls == 2; }));
  EXPECT_EQ(reports, (std::vector<std::string>{"boom", "unknown exception"}));
}

TEST(LoopInstance, OneProcessWideInstance) {
  EXPECT_EQ(&platform::posix::instance(), &platform::posix::instance());
}

}  // namespace
