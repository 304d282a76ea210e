// Memory the program gives back must not hold a secret it carried. This program replaces the
// global operator delete so that, while armed, every block freed is searched for a marker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "gateway/gateway.h"
#include "irc/channel_commands.h"
#include "tests/support/gateway_harness.h"
#include "text/byte_queue.h"
#include "text/bytes.h"

namespace {
constexpr char kMarker[] = "pw-4B1D-secret";
bool g_armed = false;
int g_leaks = 0;  // freed blocks that still held the marker

void inspect(void* p, std::size_t size) {
  if (!g_armed || !p || size < sizeof(kMarker) - 1) return;
  const auto* bytes = static_cast<const char*>(p);
  if (std::string_view(bytes, size).find(std::string_view(kMarker, sizeof(kMarker) - 1)) !=
      std::string_view::npos)
    ++g_leaks;
}
}  // namespace

// Sized deletes carry the size; std::string frees its heap block through them.
void operator delete(void* p, std::size_t size) noexcept {
  inspect(p, size);
  std::free(p);
}
void operator delete(void* p) noexcept { std::free(p); }
void* operator new(std::size_t size) {
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

namespace {

struct Armed {
  Armed() {
    g_leaks = 0;
    g_armed = true;
  }
  ~Armed() { g_armed = false; }
};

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
  GatewayHarness h;
  h.gw.toc.roasted_password = std::string(40, 'q') + kMarker;
  {
    Armed armed;
    channel_connect(h.gw.irc, h.gw.toc, "PRIVMSG #CONTACT_LIST :CONNECT bob another password");
    EXPECT_EQ(g_leaks, 0);
  }
  EXPECT_EQ(h.gw.toc.login_name, "bob");
}

}  // namespace
