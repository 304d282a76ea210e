// Events that arrive while the read loop lets messages run: at each such point in turn (the
// three per frame, each buddy of a CONFIG, the waits of a resuming SIGN_ON) the user
// disconnects, the server closes or resets, or more bytes arrive. Every frame is handled at
// most once and in order, nothing is handled for a connection that has ended, and the table
// ends empty whenever the connection does.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/toc/point_probe.h"
#include "tests/toc/toc_session.h"
#include "toc/connection.h"

namespace {

using namespace toc_test;

std::string burst() {
  return server_data("CONFIG:m 1\ng Buddies\nb b1\nb b2\nb b3\n") +
         server_data("UPDATE_BUDDY:b1:T:0:1000:0: O") + server_data("IM_IN:b1:F:m1") +
         server_data("PAUSE") + server_data("SIGN_ON:TOC1.0") +
         server_data("UPDATE_BUDDY:b2:T:0:1000:0: OU") + server_data("IM_IN:b2:F:m2") +
         flap_frame(5, 1, "keep-alive") + server_data("ERROR:960:x");
}

struct BurstRun {
  Events events;
  int points = 0;
  bool signed_on = false;
  int buddy_last = 0;
  std::vector<std::string> errors;
};

// The burst in one read on a signed-on connection, `action` at point `fire_at`.
BurstRun run_burst(int fire_at, const std::function<void(TocSession&)>& action) {
  TocSession s;
  s.sign_on();
  PointProbe probe(s.sim);
  s.gw.use_platform(probe);
  probe.fire_at = fire_at;
  probe.action = [&] { action(s); };
  s.toc().send(burst());
  s.sim.run_pending();
  s.sim.advance(100);  // anything left over
  BurstRun r;
  r.events = s.events();
  r.points = probe.points;
  r.signed_on = s.gw.toc.signed_on;
  r.buddy_last = s.gw.toc.buddy_last;
  r.errors = s.sim.errors();
  s.gw.use_platform(s.sim);
  return r;
}

const Events kEnd = {status(toc_status::disconnected, "toc.local")};

// What the burst reports when nothing disturbs it.
const Events kUndisturbed = {
    told("Adding server buddies: b1 b2 b3  "),
    on("b1"),
    im("b1", "m1"),
    told("Got server PAUSE, storing TOC data and waiting for SIGN_ON..."),
    told("Successfully logged into AIM via TOC, waiting for server buddy list..."),
    told("Readding server buddies: b1 b2 b3  "),
    on("b2"),
    went_away("b2"),
    im("b2", "m2"),
    told("TOC Error: [ERROR: 960:x] You are sending message too fast to user")};

class ReadLoopPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    undisturbed_ = run_burst(0, [](TocSession&) {});
    ASSERT_TRUE(undisturbed_.errors.empty());
    // Three points per frame (nine), one per buddy (three), and the waits' rounds.
    ASSERT_GT(undisturbed_.points, 9 * 3 + 3);
    ASSERT_TRUE(undisturbed_.signed_on);
    ASSERT_EQ(undisturbed_.events, kUndisturbed);
    RecordProperty("points", undisturbed_.points);
  }
  BurstRun undisturbed_;
};

TEST_F(ReadLoopPoints, UserDisconnectAtEachPoint) {
  for (int k = 1; k <= undisturbed_.points; ++k) {
    SCOPED_TRACE("point " + std::to_string(k));
    const BurstRun r = run_burst(k, [](TocSession& s) { toc_teardown(s.gw.toc); });
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.buddy_last, -1);
    EXPECT_FALSE(r.signed_on);
    // What came before the disconnect is the undisturbed run's beginning, once; then the
    // online buddies sign off and the connection ends; then nothing.
    ASSERT_GE(r.events.size(), kEnd.size());
    ASSERT_TRUE(
        std::equal(kEnd.begin(), kEnd.end(), r.events.end() - static_cast<long>(kEnd.size())));
    std::size_t before = r.events.size() - kEnd.size();
    while (before > 0 && r.events[before - 1].starts_with("off ")) --before;
    ASSERT_LE(before, undisturbed_.events.size());
    EXPECT_TRUE(std::equal(r.events.begin(), r.events.begin() + static_cast<long>(before),
                           undisturbed_.events.begin()));
  }
}

TEST_F(ReadLoopPoints, ServerCloseAtEachPointWaitsForTheFramesBeforeIt) {
  Events expected = undisturbed_.events;
  expected.insert(expected.end(),
                  {told("The TOC server closed the connection."), off("b1"), off("b2")});
  expected.insert(expected.end(), kEnd.begin(), kEnd.end());
  for (int k = 1; k <= undisturbed_.points; ++k) {
    SCOPED_TRACE("point " + std::to_string(k));
    const BurstRun r = run_burst(k, [](TocSession& s) { s.toc().close_from_peer(); });
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.events, expected);
    EXPECT_EQ(r.buddy_last, -1);
  }
}

TEST_F(ReadLoopPoints, ServerResetAtEachPoint) {
  Events expected = undisturbed_.events;
  expected.insert(expected.end(),
                  {told("Winsock Error: 10054 (connection reset by peer)"), off("b1"), off("b2")});
  expected.insert(expected.end(), kEnd.begin(), kEnd.end());
  for (int k = 1; k <= undisturbed_.points; ++k) {
    SCOPED_TRACE("point " + std::to_string(k));
    const BurstRun r = run_burst(k, [](TocSession& s) { s.toc().reset(10054); });
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.events, expected);
    EXPECT_EQ(r.buddy_last, -1);
  }
}

TEST_F(ReadLoopPoints, MoreBytesAtEachPointAreHandledAfterTheEarlierFrames) {
  Events expected = undisturbed_.events;
  expected.push_back(im("late", "last"));
  for (int k = 1; k <= undisturbed_.points; ++k) {
    SCOPED_TRACE("point " + std::to_string(k));
    const BurstRun r =
        run_burst(k, [](TocSession& s) { s.toc().send(server_data("IM_IN:late:F:last")); });
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.events, expected);
    EXPECT_TRUE(r.signed_on);
  }
}

// A long stored list keeps the host responsive: messages run after each buddy taken in.
TEST(ConfigParse, MessagesRunAfterEachBuddy) {
  struct TableProbe : PointProbe {
    using PointProbe::PointProbe;
    const TGateway* gw = nullptr;
    std::vector<int> sizes;  // the table's size at each point
    void process_messages() override {
      sizes.push_back(gw->toc.buddy_last + 1);
      PointProbe::process_messages();
    }
  };
  TocSession s;
  s.sign_on();
  TableProbe probe(s.sim);
  probe.gw = &s.gw;
  s.gw.use_platform(probe);
  s.server_sends(server_data("CONFIG:g x\nb b1\nb b2\nb b3\n"));
  s.gw.use_platform(s.sim);
  // Two points before the frame is handled, one after each buddy, one after the frame.
  EXPECT_EQ(probe.sizes, (std::vector<int>{0, 0, 1, 2, 3, 3}));
}

// A teardown at a point, then a new connection before the loop goes on: the loop drops the
// old connection's frames and handles the new one's.
TEST(ReadLoopReconnect, NewConnectionsBytesAreHandledByTheLoopThatWasRunning) {
  TocSession s;
  s.sign_on();
  PointProbe probe(s.sim);
  s.gw.use_platform(probe);
  probe.fire_at = 2;  // between taking the first frame and handling it
  probe.action = [&] {
    toc_teardown(s.gw.toc);
    s.sim.set_next_random(500);
    toc_sign_on(s.gw.toc);
    s.toc().accept_connect();
    s.toc().send(server_data("IM_IN:new:F:fresh"));
  };
  s.toc().send(server_data("IM_IN:old:F:stale") + server_data("IM_IN:old:F:stale2"));
  s.sim.run_pending();
  const Events events = s.events();
  EXPECT_EQ(std::count(events.begin(), events.end(), im("new", "fresh")), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), im("old", "stale")), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), im("old", "stale2")), 0);
  EXPECT_TRUE(s.gw.toc.toc_socket->active());
  EXPECT_FALSE(s.gw.toc.toc_reading);
  s.gw.use_platform(s.sim);
}

}  // namespace
