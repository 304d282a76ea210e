// The sim's message loop: events run only while messages are processed, time moves only by
// waiting or advancing, and scheduled actions land at their virtual moment.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"

namespace {

using platform::kWaitForever;
using platform::sim::SimPlatform;

TEST(SimMessageLoop, ActionsRunOnlyWhileMessagesAreProcessed) {
  SimPlatform sim;
  std::vector<std::string> log;
  sim.after(0, [&] { log.push_back("a"); });
  sim.after(0, [&] { log.push_back("b"); });
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(sim.pending_events(), 2u);

  sim.run_pending();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(sim.pending_events(), 0u);
  EXPECT_EQ(sim.now(), 0u);
}

TEST(SimMessageLoop, FutureActionsWaitForTheirMoment) {
  SimPlatform sim;
  int runs = 0;
  sim.after(50, [&] { ++runs; });
  sim.run_pending();
  EXPECT_EQ(runs, 0);
  sim.advance(49);
  EXPECT_EQ(runs, 0);
  sim.advance(1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(sim.now(), 50u);
}

TEST(SimMessageLoop, AdvanceDeliversInTimeOrderAtEachMoment) {
  SimPlatform sim;
  std::vector<std::uint32_t> seen;
  // Scheduled out of order; each records the virtual time it ran at.
  sim.after(30, [&] { seen.push_back(sim.now()); });
  sim.after(10, [&] { seen.push_back(sim.now()); });
  sim.at(20, [&] { seen.push_back(sim.now()); });
  sim.advance(100);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{10, 20, 30}));
  EXPECT_EQ(sim.now(), 100u);
}

TEST(SimMessageLoop, WhatAHandlerQueuesRunsInTheSameRound) {
  SimPlatform sim;
  std::vector<int> log;
  sim.after(0, [&] {
    log.push_back(1);
    sim.after(0, [&] { log.push_back(3); });
    log.push_back(2);
  });
  sim.run_pending();
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

TEST(SimMessageLoop, NestedProcessingDeliversEachEventOnce) {
  SimPlatform sim;
  std::vector<std::string> log;
  sim.after(0, [&] {
    log.push_back("outer");
    sim.process_messages();  // what a handler's pumped wait does
    log.push_back("outer done");
  });
  sim.after(0, [&] { log.push_back("second"); });
  sim.after(0, [&] { log.push_back("third"); });
  sim.run_pending();
  EXPECT_EQ(log, (std::vector<std::string>{"outer", "second", "third", "outer done"}));
}

TEST(SimMessageLoop, WaitJumpsToTheNextEventOrTheDeadline) {
  SimPlatform sim;
  sim.after(40, [] {});
  sim.wait_for_message(100);
  EXPECT_EQ(sim.now(), 40u) << "the event comes first";
  sim.wait_for_message(100);
  EXPECT_EQ(sim.now(), 40u) << "a message is pending: no time passes";
  sim.run_pending();
  sim.wait_for_message(100);
  EXPECT_EQ(sim.now(), 140u) << "nothing pending: the deadline";
  sim.wait_for_message(0);
  EXPECT_EQ(sim.now(), 140u);
}

TEST(SimMessageLoop, WaitWithoutDeadlineGoesToTheNextEvent) {
  SimPlatform sim;
  sim.after(7000, [] {});
  sim.wait_for_message(kWaitForever);
  EXPECT_EQ(sim.now(), 7000u);
  EXPECT_TRUE(sim.errors().empty());
}

TEST(SimMessageLoop, WaitForeverWithNothingPendingReturnsAndIsRecorded) {
  SimPlatform sim;
  sim.wait_for_message(kWaitForever);
  EXPECT_EQ(sim.now(), 0u);
  EXPECT_EQ(sim.forever_waits(), 1u);
  EXPECT_EQ(sim.errors().size(), 1u);
}

TEST(SimMessageLoop, TimeStandsStillWithoutWaiting) {
  SimPlatform sim;
  sim.after(10, [] {});
  for (int i = 0; i < 5; ++i) sim.run_pending();
  EXPECT_EQ(sim.now(), 0u);
  EXPECT_EQ(sim.tick_count(), 0u);
}

TEST(SimMessageLoop, SetTimeKeepsPendingDistancesAndWraps) {
  SimPlatform sim;
  sim.after(100, [] {});
  sim.set_time(0xFFFFFFF0u);
  EXPECT_EQ(sim.next_due(), 0xFFFFFFF0u + 100u);  // wrapped to 0x54
  int ran_at = -1;
  sim.at(0x10, [&] { ran_at = static_cast<int>(sim.now()); });  // 32 ms ahead, past the wrap
  sim.advance(200);
  EXPECT_EQ(ran_at, 0x10);
  EXPECT_EQ(sim.now(), static_cast<std::uint32_t>(0xFFFFFFF0u + 200u));
  EXPECT_EQ(sim.elapsed(), 200u);
}

TEST(SimMessageLoop, AtAMomentAlreadyPastMeansNow) {
  SimPlatform sim;
  sim.set_time(1000);
  int runs = 0;
  sim.at(900, [&] { ++runs; });
  sim.run_pending();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(sim.now(), 1000u);
}

TEST(SimMessageLoop, EscapingExceptionsAreReportedAndTheLoopGoesOn) {
  SimPlatform sim;
  int after_it = 0;
  sim.after(0, [] { throw std::runtime_error("boom"); });
  sim.after(0, [] { throw 42; });
  sim.after(0, [&] { ++after_it; });
  EXPECT_NO_THROW(sim.run_pending());
  EXPECT_EQ(after_it, 1);
  EXPECT_EQ(sim.errors(), (std::vector<std::string>{"boom", "unknown exception"}));
  EXPECT_EQ(sim.take_errors().size(), 2u);
  EXPECT_TRUE(sim.errors().empty());
}

TEST(SimMessageLoop, AHandlerThatWaitsMovesTimeForTheRoundAfterIt) {
  SimPlatform sim;
  std::vector<std::uint32_t> seen;
  sim.after(0, [&] {
    sim.advance(300);  // a long nested wait
    seen.push_back(sim.now());
  });
  sim.after(100, [&] { seen.push_back(sim.now()); });
  sim.advance(50);
  // The 100 ms action ran inside the nested wait, at its own moment; the outer advance does
  // not take time back.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{100, 300}));
  EXPECT_EQ(sim.now(), 300u);
}

TEST(SimMachine, RandomLocalTimeAndLookup) {
  SimPlatform sim;
  sim.set_next_random(4242);
  EXPECT_EQ(sim.random_int(1, 65534), 4242);
  for (int i = 0; i < 100; ++i) {
    const int v = sim.random_int(1, 65534);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 65534);
  }
  SimPlatform a, b;
  EXPECT_EQ(a.random_int(0, 1000000), b.random_int(0, 1000000)) << "deterministic";

  EXPECT_EQ(sim.local_time_text(), "12:00:00");
  sim.set_local_time_text("23:59:58");
  EXPECT_EQ(sim.local_time_text(), "23:59:58");

  EXPECT_EQ(sim.reverse_lookup("10.0.0.1"), "");
  sim.set_reverse_lookup("10.0.0.1", "toc.example.net");
  EXPECT_EQ(sim.reverse_lookup("10.0.0.1"), "toc.example.net");
}

TEST(SimMachine, WindowsAreHeadless) {
  SimPlatform sim;
  auto& wm = sim.windows();
  const auto w = wm.create_window(wm.desktop_window(), 388, 406);
  ASSERT_NE(wm.window(w), nullptr);
  EXPECT_EQ(wm.window(w)->width, 388);
}

}  // namespace
