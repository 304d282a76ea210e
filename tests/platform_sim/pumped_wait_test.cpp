// pumped_wait on the virtual clock: it returns only after more than the given time, and every
// event that falls due meanwhile is handled inside it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/pumped_wait.h"
#include "platform/sim/sim_platform.h"

namespace {

using platform::sim::SimPlatform;

struct PumpedWaitTest : ::testing::Test {
  SimPlatform sim;
};

TEST_F(PumpedWaitTest, ReturnsOnlyAfterMoreThanTheTime) {
  for (std::uint32_t ms : {0u, 1u, 250u, 1000u, 7000u}) {
    SCOPED_TRACE(ms);
    const std::uint32_t start = sim.now();
    pumped_wait(sim, ms);
    EXPECT_EQ(sim.now() - start, ms + 1);
  }
  EXPECT_TRUE(sim.errors().empty());
}

TEST_F(PumpedWaitTest, SleepsBetweenMessagesInsteadOfSpinning) {
  pumped_wait(sim, 250);
  EXPECT_EQ(sim.wait_count(), 1u) << "nothing pending: one wait to the deadline";
}

TEST_F(PumpedWaitTest, AnEventScheduledInsideTheWaitIsHandledThere) {
  std::vector<std::string> log;
  auto socket = sim.create_client_socket();
  auto& server = sim.peer(*socket);
  socket->on_read = [&] {
    log.push_back(std::to_string(sim.now()) + " read " + socket->receive_all());
  };
  socket->open();
  server.accept_connect();
  sim.run_pending();

  sim.after(100, [&] { server.send("SIGN_ON"); });
  log.push_back("wait from " + std::to_string(sim.now()));
  pumped_wait(sim, 250);
  log.push_back("returned at " + std::to_string(sim.now()));
  EXPECT_EQ(log, (std::vector<std::string>{"wait from 0", "100 read SIGN_ON", "returned at 251"}));
}

TEST_F(PumpedWaitTest, ATimerFallingDueInsideIsHandled) {
  auto timer = sim.create_timer();
  std::vector<std::uint32_t> ticks;
  timer->on_timer = [&] { ticks.push_back(sim.now()); };
  timer->set_interval(100);
  timer->set_enabled(true);
  pumped_wait(sim, 250);
  EXPECT_EQ(ticks, (std::vector<std::uint32_t>{100, 200}));
  EXPECT_EQ(sim.now(), 251u);
}

TEST_F(PumpedWaitTest, AWaitOfZeroStillProcessesWhatIsPending) {
  int runs = 0;
  sim.after(0, [&] { ++runs; });
  sim.after(1, [&] { ++runs; });  // falls due while the tick count moves on
  pumped_wait(sim, 0);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(sim.now(), 1u);
}

TEST_F(PumpedWaitTest, TickWrapAroundDoesNoHarm) {
  sim.set_time(0xFFFFFF00u);
  std::vector<std::uint32_t> seen;
  sim.after(0x80, [&] { seen.push_back(sim.now()); });   // at 0xFFFFFF80
  sim.after(0x180, [&] { seen.push_back(sim.now()); });  // at 0x80, past the wrap
  pumped_wait(sim, 0x200);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{0xFFFFFF80u, 0x80u}));
  EXPECT_EQ(sim.now(), 0x101u);
  EXPECT_EQ(sim.elapsed(), 0x201u);
}

TEST_F(PumpedWaitTest, AHandlerMayWaitInsideAWait) {
  // The dispatcher's pacing: a read handler waits, and a further read runs nested inside it.
  std::vector<std::string> log;
  auto socket = sim.create_client_socket();
  auto& server = sim.peer(*socket);
  socket->on_read = [&] {
    const std::string got = socket->receive_all();
    log.push_back(std::to_string(sim.now()) + " begin " + got);
    pumped_wait(sim, 1000);
    log.push_back(std::to_string(sim.now()) + " end " + got);
  };
  socket->open();
  server.accept_connect();
  server.send("first");
  sim.after(500, [&] { server.send("second"); });
  sim.run_pending();
  EXPECT_EQ(log, (std::vector<std::string>{"0 begin first", "500 begin second", "1501 end second",
                                           "1501 end first"}));
}

}  // namespace
