// Timers on the virtual clock, to the exact millisecond: what every backend's timers do is the
// contract suite's (tests/platform_contract, run on sim too); here are the sim's exact
// schedules, its order of timers and events, and its timers' life after the platform.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/sim/sim_platform.h"

namespace {

using platform::sim::SimPlatform;

struct SimTimerTest : ::testing::Test {
  SimPlatform sim;
  std::unique_ptr<platform::Timer> timer = sim.create_timer();
  std::vector<std::uint32_t> ticks;  // virtual time of each tick

  void record() {
    timer->on_timer = [this] { ticks.push_back(sim.now()); };
  }
};

TEST_F(SimTimerTest, FiresEveryIntervalFromTheMomentItIsEnabled) {
  record();
  timer->set_interval(100);
  sim.advance(30);
  timer->set_enabled(true);  // at 30: ticks at 130, 230, 330
  sim.advance(320);
  EXPECT_EQ(ticks, (std::vector<std::uint32_t>{130, 230, 330}));
}

TEST_F(SimTimerTest, ReenablingAndChangingTheIntervalRestartTheCount) {
  record();
  timer->set_interval(100);
  timer->set_enabled(true);
  sim.advance(80);
  timer->set_enabled(false);
  timer->set_enabled(true);  // restarted at 80
  sim.advance(90);
  EXPECT_TRUE(ticks.empty());
  timer->set_interval(50);  // restarted at 170
  sim.advance(60);
  EXPECT_EQ(ticks, (std::vector<std::uint32_t>{220}));
  timer->set_enabled(true);  // already enabled: no restart
  timer->set_interval(50);   // unchanged: no restart
  sim.advance(50);
  EXPECT_EQ(ticks, (std::vector<std::uint32_t>{220, 270}));
}

TEST_F(SimTimerTest, TicksOnlyWhileMessagesAreProcessed) {
  record();
  timer->set_interval(100);
  timer->set_enabled(true);
  sim.busy(1000);  // time passes with nobody processing
  EXPECT_TRUE(ticks.empty());
  sim.run_pending();
  // One tick for the whole missed stretch; the next period counts from it.
  EXPECT_EQ(ticks, (std::vector<std::uint32_t>{1000}));
  sim.run_pending();
  EXPECT_EQ(ticks.size(), 1u);
  sim.advance(100);
  EXPECT_EQ(ticks, (std::vector<std::uint32_t>{1000, 1100}));
}

TEST_F(SimTimerTest, OneShotStopsItselfInItsHandler) {
  int fired = 0;
  timer->on_timer = [&] {
    timer->set_enabled(false);
    ++fired;
  };
  timer->set_interval(7000);
  timer->set_enabled(true);
  sim.advance(6999);
  EXPECT_EQ(fired, 0);
  sim.advance(30000);
  EXPECT_EQ(fired, 1);
}

TEST_F(SimTimerTest, TimersAndEventsInterleaveInTimeOrder) {
  std::vector<std::string> log;
  timer->on_timer = [&] { log.push_back("tick " + std::to_string(sim.now())); };
  timer->set_interval(100);
  timer->set_enabled(true);
  sim.after(150, [&] { log.push_back("event 150"); });
  sim.after(100, [&] { log.push_back("event 100"); });
  sim.advance(200);
  // At 100 the queued event goes before the timer, as posted messages go before timer ones.
  EXPECT_EQ(log, (std::vector<std::string>{"event 100", "tick 100", "event 150", "tick 200"}));
}

TEST_F(SimTimerTest, ThrowingHandlerIsReportedAndKeepsTicking) {
  timer->on_timer = [] { throw std::runtime_error("timer failed"); };
  timer->set_interval(10);
  timer->set_enabled(true);
  sim.advance(20);
  EXPECT_EQ(sim.errors(), (std::vector<std::string>{"timer failed", "timer failed"}));
}

TEST(SimTimerLifetime, TimerMayOutliveThePlatformAndNeverFiresAgain) {
  std::unique_ptr<platform::Timer> timer;
  int ticks = 0;
  {
    SimPlatform sim;
    timer = sim.create_timer();
    timer->on_timer = [&ticks] { ++ticks; };
    timer->set_interval(10);
    timer->set_enabled(true);
    sim.advance(10);
    ASSERT_EQ(ticks, 1);
  }
  // Its settings stay its own; no platform, the next one included, fires it.
  timer->set_enabled(false);
  timer->set_enabled(true);
  EXPECT_TRUE(timer->enabled());
  EXPECT_EQ(timer->interval(), 10u);
  SimPlatform next;
  next.advance(100);
  EXPECT_EQ(ticks, 1);
  timer.reset();
}

}  // namespace
