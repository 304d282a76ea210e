// The host stopping or unloading the plug-in while one of its handlers sits in a wait: the
// wait ends at once, and what that handler had still to do is dropped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/exports.h"
#include "tests/gateway/started_gateway.h"

namespace gateway_test {
namespace {

using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

std::string paste(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "PRIVMSG bob-AIM :line " + std::to_string(i) + "\r\n";
  return lines;
}

class Stopping : public StartedGateway {
 protected:
  platform::sim::ConnectionPeer& signed_on_client() {
    first_tick();
    auto& client = registered_client();
    sign_on(client);
    return client;
  }
};

// The host's events that end the plug-in's work.
class StopInAWait : public Stopping, public ::testing::WithParamInterface<const char*> {};

TEST_P(StopInAWait, EndsAPastesPacingAtOnceAndSendsNothingMore) {
  auto& client = signed_on_client();

  // Thirty messages in one read: the first goes out, then the pause after it; the rest wait
  // their turns. The host's event comes 500 ms into that pause.
  client.send(paste(30));
  sim.after(500, [] { plugin_main(GetParam(), nullptr); });
  sim.run_pending();
  EXPECT_THAT(toc_commands(), ElementsAre("toc_send_im bob \"line 0\""));

  sim.advance(2 * 3600 * 1000);
  EXPECT_TRUE(toc_commands().empty());
  EXPECT_TRUE(lines(client).empty());
  EXPECT_TRUE(sim.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Events, StopInAWait, ::testing::Values("stop", "unload"));

TEST_F(Stopping, AStartAfterTheStopDropsTheOldPasteAndPacesANewOneAsUsual) {
  auto& client = signed_on_client();
  client.send(paste(30));
  sim.run_pending();
  sim.advance(500);
  plugin_main("stop", nullptr);
  EXPECT_THAT(toc_commands(), ElementsAre("toc_send_im bob \"line 0\""));

  plugin_main("start", nullptr);
  client.send("PRIVMSG bob-AIM :again\r\nPRIVMSG bob-AIM :and again\r\n");
  sim.run_pending();
  // A burst of its own: the first at once, the second when the pause after it is over.
  EXPECT_THAT(toc_commands(), ElementsAre("toc_send_im bob \"again\""));
  sim.advance(999);
  EXPECT_TRUE(toc_commands().empty());
  sim.advance(1);
  EXPECT_THAT(toc_commands(), ElementsAre("toc_send_im bob \"and again\""));
  sim.advance(3600 * 1000);
  EXPECT_THAT(toc_commands(), ElementsAre("toc_set_idle 600"));
}

TEST_F(Stopping, EndsTheWaitsOfAResumedSignOnAndDropsTheFramesBehindIt) {
  auto& client = signed_on_client();
  toc().send(server_data("PAUSE"));
  sim.run_pending();
  lines(client);

  // The resumed sign-on waits a second before it hands the list back, and another after;
  // a message from bob comes in the same read, behind it.
  toc().send(server_data("SIGN_ON:TOC1.0") + server_data("IM_IN:bob:F:late"));
  const std::uint64_t start = sim.elapsed();
  sim.after(300, [] { plugin_main("stop", nullptr); });
  sim.run_pending();
  EXPECT_EQ(sim.elapsed() - start, 300u);
  EXPECT_EQ(
      lines(client),
      Lines{notice("Successfully logged into AIM via TOC, waiting for server buddy list...")});
  EXPECT_TRUE(toc_commands().empty());
  EXPECT_TRUE(gw.toc.toc_paused);  // the resume never finished

  sim.advance(20000);
  EXPECT_TRUE(lines(client).empty());
  EXPECT_TRUE(toc_commands().empty());
  EXPECT_TRUE(sim.errors().empty());
}

}  // namespace
}  // namespace gateway_test
