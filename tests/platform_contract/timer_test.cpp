// Real timers. Only lower bounds on time are checked (a loaded machine may be late, never
// early); exact schedules are the sim backend's business.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

using contract::PlatformFixture;
using contract::sleep_ms;
using contract::wall_ms;

class Timers : public ::testing::Test, public PlatformFixture {};

TEST_F(Timers, FireEveryIntervalCountedFromEnabling) {
  auto timer = platform.create_timer();
  EXPECT_FALSE(timer->enabled()) << "made stopped";
  std::vector<double> at;
  timer->on_timer = [&] { at.push_back(wall_ms()); };
  timer->set_interval(30);
  const double start = wall_ms();
  timer->set_enabled(true);
  ASSERT_TRUE(pump_until([&] { return at.size() == 3; }));
  // The n-th tick falls n intervals after enabling, at the earliest.
  for (std::size_t i = 0; i < at.size(); ++i) EXPECT_GE(at[i] - start, 30.0 * double(i + 1)) << i;
}

TEST_F(Timers, FireOnlyWhileMessagesAreProcessedAndDoNotMakeUpMissedTicks) {
  auto timer = platform.create_timer();
  int fired = 0;
  timer->on_timer = [&] { ++fired; };
  timer->set_interval(2);
  timer->set_enabled(true);
  sleep_ms(40);
  EXPECT_EQ(fired, 0);
  platform.process_messages();
  EXPECT_EQ(fired, 1) << "twenty missed periods give one tick";
  platform.process_messages();
  EXPECT_EQ(fired, 1) << "the next tick is an interval away";
}

TEST_F(Timers, DisablingStopsAndReenablingStartsTheCountAfresh) {
  auto timer = platform.create_timer();
  int fired = 0;
  timer->on_timer = [&] { ++fired; };
  timer->set_interval(40);
  timer->set_enabled(true);
  sleep_ms(30);
  timer->set_enabled(false);
  timer->set_enabled(true);
  const double restarted = wall_ms();
  sleep_ms(20);  // 50 ms after the first enabling, 20 ms after the second
  platform.process_messages();
  EXPECT_EQ(fired, 0);
  ASSERT_TRUE(pump_until([&] { return fired == 1; }));
  EXPECT_GE(wall_ms() - restarted, 40.0);

  timer->set_enabled(false);
  sleep_ms(50);
  platform.process_messages();
  EXPECT_EQ(fired, 1) << "a stopped timer stays quiet";
}

TEST_F(Timers, ChangingTheIntervalStartsTheCountAfresh) {
  auto timer = platform.create_timer();
  int fired = 0;
  timer->on_timer = [&] { ++fired; };
  timer->set_interval(30);
  timer->set_enabled(true);
  sleep_ms(20);
  timer->set_interval(40);
  sleep_ms(20);  // 40 ms after enabling, 20 ms after the change
  platform.process_messages();
  EXPECT_EQ(fired, 0);
}

TEST_F(Timers, IntervalZeroNeverFires) {
  auto timer = platform.create_timer();
  int fired = 0;
  timer->on_timer = [&] { ++fired; };
  timer->set_interval(0);
  timer->set_enabled(true);
  platform.wait_for_message(30);  // no deadline to wake for: the full timeout
  platform.process_messages();
  EXPECT_EQ(fired, 0);
}

// Handlers that stop or destroy other timers due in the same round, or destroy their own
// timer: the rest of the round must not touch what is gone.
TEST_F(Timers, HandlersMayStopOrDestroyTimersOfTheSameRound) {
  auto first = platform.create_timer();
  auto stopped = platform.create_timer();
  auto destroyed = platform.create_timer();
  auto self_destroying = platform.create_timer();
  std::vector<std::string> log;
  first->on_timer = [&] {
    log.push_back("first");
    first->set_enabled(false);
    stopped->set_enabled(false);
    destroyed.reset();
  };
  stopped->on_timer = [&] { log.push_back("stopped"); };
  destroyed->on_timer = [&] { log.push_back("destroyed"); };
  self_destroying->on_timer = [&] {
    log.push_back("self");
    self_destroying.reset();
  };
  for (auto* t : {first.get(), stopped.get(), destroyed.get(), self_destroying.get()}) {
    t->set_interval(5);
    t->set_enabled(true);
  }
  sleep_ms(20);
  platform.process_messages();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "self"}));
  EXPECT_EQ(self_destroying, nullptr);
}

// A handler that pumps messages itself (a pumped wait) sees other timers fire inside it, and
// its own tick is not delivered twice.
TEST_F(Timers, NestedProcessingDeliversEachTickOnce) {
  auto outer = platform.create_timer();
  auto inner = platform.create_timer();
  int outer_calls = 0, inner_calls = 0;
  outer->set_interval(5);
  inner->set_interval(5);
  outer->on_timer = [&] {
    ++outer_calls;
    outer->set_enabled(false);
    pump_until([&] { return inner_calls >= 2; });
  };
  inner->on_timer = [&] { ++inner_calls; };
  outer->set_enabled(true);
  inner->set_enabled(true);
  ASSERT_TRUE(pump_until([&] { return outer_calls == 1 && inner_calls >= 2; }));
  EXPECT_EQ(outer_calls, 1);
}

}  // namespace
