// Memory the program gives back must not hold a secret it carried: the gateway's own queues
// and fields on the simulated backend.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "freed_memory_probe.h"
#include "gateway/gateway.h"
#include "irc/channel_commands.h"
#include "tests/support/sim_gateway_harness.h"
#include "text/byte_queue.h"
#include "text/bytes.h"

namespace {

using probe::Armed;
using probe::kMarker;
int& g_leaks = probe::leaks;

const std::string kLine = std::string("PRIVMSG #CONTACT_LIST :CONNECT alice ") + kMarker + "\r\n";

TEST(ReleasedMemory, AWipingQueueLeavesNoCopyWhenItGrows) {
  Armed armed;
  {
    text::ByteQueue queue{text::ByteQueue::wipe_released};
    queue.append(kLine);
    for (int i = 0; i < 20; ++i) queue.append(std::string(1000 + i * 4000, 'x'));  // outgrown
    EXPECT_EQ(queue.view().substr(0, kLine.size()), kLine);
  }
  EXPECT_EQ(g_leaks, 0);
}

TEST(ReleasedMemory, AWipingQueueLeavesNoCopyWhenItCompactsOrClears) {
  Armed armed;
  {
    text::ByteQueue queue{text::ByteQueue::wipe_released};
    queue.append(std::string(10000, 'a'));
    queue.append(kLine);
    queue.consume(10000 + kLine.size());
    queue.append(std::string(9000, 'b'));  // the dead front goes
    queue.append(kLine);
    queue.clear();
    queue.append(kLine);
  }  // destroyed holding it
  EXPECT_EQ(g_leaks, 0);
}

TEST(ReleasedMemory, AnOrdinaryQueueDoesLeaveCopiesWhichIsWhyTheModeExists) {
  Armed armed;
  {
    text::ByteQueue queue;
    queue.append(kLine);
    for (int i = 0; i < 20; ++i) queue.append(std::string(1000 + i * 4000, 'x'));
  }
  EXPECT_GT(g_leaks, 0);
}

TEST(ReleasedMemory, WipeOverwritesAStringBeforeItIsFreed) {
  Armed armed;
  {
    std::string secret = std::string(64, 'z') + kMarker;
    text::wipe(secret);
  }
  EXPECT_EQ(g_leaks, 0);
}

TEST(ReleasedMemory, TheGatewayCarriesClientBytesInAWipingQueue) {
  Armed armed;
  {
    TGateway gw;
    gw.irc.irc_buffer.append(kLine);
    gw.irc.irc_buffer.append(std::string(100000, 'y'));
  }
  EXPECT_EQ(g_leaks, 0);
}

TEST(ReleasedMemory, ConnectOverwritesTheRoastedPasswordItReplaces) {
  SimGatewayHarness h;
  h.gw.toc.roasted_password = std::string(40, 'q') + kMarker;
  {
    Armed armed;
    channel_connect(h.gw.irc, h.gw.toc, "PRIVMSG #CONTACT_LIST :CONNECT bob another password");
    EXPECT_EQ(g_leaks, 0);
  }
  EXPECT_EQ(h.gw.toc.login_name, "bob");
}

}  // namespace
