// The message loop every backend runs: sleeping when idle, waiting up to the next deadline
// without running anything, the clock, randomness, name lookup, and the one boundary that
// catches handlers' exceptions.
#include <set>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.h"

namespace {

using contract::PlatformFixture;
using contract::wall_ms;

class Loop : public ::testing::Test, public PlatformFixture {};

// An idle loop with an open listener, a connected client and a far-off timer sleeps in the
// system's wait: 300 ms of waiting cost (next to) no processor time.
TEST_F(Loop, IdleWaitSleepsInsteadOfSpinning) {
  if (!contract::system_traits().system_sockets)
    GTEST_SKIP() << "the backend's sockets reach no system";
  auto listener = platform.create_listen_socket();
  listener->open();
  auto client = platform.create_client_socket();
  client->set_host("127.0.0.1");
  client->set_port(listener->bound_port());
  client->open();
  ASSERT_TRUE(pump_until([&] { return client->active() && listener->connection_count() == 1; }));
  auto timer = platform.create_timer();
  timer->set_interval(60000);
  timer->on_timer = [] {};
  timer->set_enabled(true);
  platform.process_messages();

  const double cpu0 = contract::process_cpu_ms(), wall0 = wall_ms();
  platform.wait_for_message(300);
  const double cpu = contract::process_cpu_ms() - cpu0, wall = wall_ms() - wall0;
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

// Whatever its start, the count goes at the pace of a millisecond clock (within the coarse
// resolution some systems give it).
TEST_F(Loop, TickCountCountsMilliseconds) {
  const double wall0 = wall_ms();
  const std::uint32_t tick0 = platform.tick_count();
  contract::sleep_ms(250);
  const std::uint32_t tick1 = platform.tick_count();
  const double wall = wall_ms() - wall0;
  const double ticks = static_cast<double>(static_cast<std::uint32_t>(tick1 - tick0));
  EXPECT_GE(ticks, 250.0 - 20.0);
  EXPECT_LE(ticks, wall + 20.0);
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

// The loopback address has a name (which one is the system's business); an address that is
// none gives nothing.
TEST_F(Loop, ReverseLookupNamesLoopbackAndGivesEmptyForNonsense) {
  const std::string name = platform.names().reverse_lookup("127.0.0.1");
  EXPECT_NE(name, "");
  EXPECT_NE(name, "127.0.0.1") << "a name, not the address again";
  EXPECT_EQ(platform.names().reverse_lookup("not an address"), "");
  EXPECT_EQ(platform.names().reverse_lookup(""), "");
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
  // Timers due in the same round may run in either order.
  EXPECT_THAT(reports, ::testing::UnorderedElementsAre("boom", "unknown exception"));
}

}  // namespace
