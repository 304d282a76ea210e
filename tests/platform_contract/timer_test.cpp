// Real timers. Only lower bounds on time are checked (a loaded machine may be late, never
// early); exact schedules are the sim backend's business.
#include <algorithm>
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
// timer: the rest of the round must not touch what is gone, and a timer nobody touched still
// fires in it. Which due timer runs first is the backend's business, so whichever of the four
// does runs the same handler: it stops the other three, destroys two of them and then itself.
TEST_F(Timers, HandlersMayStopOrDestroyTimersOfTheSameRound) {
  constexpr int kActors = 4;
  std::vector<std::unique_ptr<platform::Timer>> actors;
  for (int i = 0; i < kActors; ++i) actors.push_back(platform.create_timer());
  auto bystander = platform.create_timer();
  std::vector<std::string> log;
  int kept = -1;
  for (int i = 0; i < kActors; ++i) {
    actors[i]->on_timer = [&actors, &log, &kept, i] {
      log.push_back("actor");
      kept = (i + 1) % kActors;
      for (auto& t : actors)
        if (t) t->set_enabled(false);
      for (int j = 0; j < kActors; ++j)
        if (j != i && j != kept) actors[j].reset();
      // Nothing of this handler is touched once its own timer is gone.
      std::unique_ptr<platform::Timer>& self = actors[i];
      self.reset();
    };
  }
  bystander->on_timer = [&] {
    log.push_back("bystander");
    bystander->set_enabled(false);
  };
  for (auto& t : actors) {
    t->set_interval(5);
    t->set_enabled(true);
  }
  bystander->set_interval(5);
  bystander->set_enabled(true);
  sleep_ms(30);
  platform.process_messages();
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"actor", "bystander"}));
  ASSERT_NE(kept, -1);
  for (int j = 0; j < kActors; ++j) EXPECT_EQ(actors[j] != nullptr, j == kept) << j;
  EXPECT_FALSE(actors[kept]->enabled());
  pump_for(30);
  EXPECT_EQ(log.size(), 2u) << "the stopped timer stays quiet";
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
