// A password typed on IRC crosses the posix backend's sockets both ways: in from the client as
// it was typed, out to the server roasted. After DISCONNECT and the end of everything, no block
// given back holds either form, and the stack the socket calls used holds no plain copy.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "freed_memory_probe.h"
#include "gateway/gateway.h"
#include "tests/support/loopback_gateway.h"
#include "tests/support/loopback_toc_server.h"
#include "tests/support/toc_frames.h"
#include "toc/encoding.h"

namespace {

using test_support::data_frame;
using test_support::loopback_connect;
using test_support::LoopbackPeer;
using test_support::LoopbackTocServer;
using test_support::signon_frame;

// Longer than a string keeps inside itself, so that every copy of it is a block of its own.
const std::string kPassword = std::string(probe::kMarker) + "-and-more-of-it";

void wipe_all_of(std::string& s) {
  s.resize(s.capacity());
  volatile char* p = s.data();
  for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

struct TocServerFirst {
  LoopbackTocServer toc_server;
};

// The gateway on the posix backend with this program playing the IRC client and the TOC
// server. Only the gateway's own work runs armed: what the far ends keep is this test's.
struct Rig : TocServerFirst, test_support::LoopbackGateway {
  Rig() : LoopbackGateway(toc_server.port()) {
    around_loop = [](bool running) { probe::armed = running; };
  }
  // What the far ends received may hold the roasted form: it goes without a trace.
  void forget_far_ends() {
    if (irc) wipe_all_of(irc->inbox);
    if (toc) wipe_all_of(toc->inbox);
    irc.reset();
    toc.reset();
  }
};

TEST(ReleasedMemoryOnPosix, NoTraceOfThePasswordAfterDisconnect) {
  const std::string roasted = roast_password(probe::kMarker, "Tic/Toc");
  probe::look_for({probe::kMarker, roasted});
  probe::leaks = 0;
  {
    Rig rig;
    ASSERT_TRUE(rig.toc_server.listening());
    rig.irc = loopback_connect(rig.irc_port);
    ASSERT_TRUE(rig.irc->valid());
    rig.irc->inbox.reserve(1 << 20);  // never regrown: no copy of it is given back
    rig.irc->write("NICK joe\r\nUSER joe 0 * :Joe\r\n");
    ASSERT_TRUE(rig.pump_until([&] { return rig.irc->inbox.find("HELP") != std::string::npos; }));

    std::string connect = "PRIVMSG #CONTACT_LIST :CONNECT Alice " + kPassword + "\r\n";
    rig.irc->write(connect);
    wipe_all_of(connect);
    ASSERT_TRUE(rig.pump_until([&] { return (rig.toc = rig.toc_server.accept_now()) != nullptr; }));
    // The receive call that took the line ran deeper than this frame; what it left below it is
    // looked at now, before later reads reuse that stack.
    probe::look_for({probe::kMarker});
    const bool stack_held = probe::stack_below_holds_marker();
    probe::look_for({probe::kMarker, roasted});
    EXPECT_FALSE(stack_held) << "the stack holds the typed password";
    rig.toc->inbox.reserve(1 << 20);
    ASSERT_TRUE(rig.pump_until([&] { return rig.toc->inbox.size() >= 10; }));
    EXPECT_EQ(rig.toc->take_through("\r\n\r\n"), "FLAPON\r\n\r\n");
    rig.toc->write(signon_frame(1));
    std::string signon = rig.toc_frame();
    std::string toc_signon = rig.toc_frame();
    EXPECT_TRUE(probe::holds_marker(toc_signon)) << "the roasted password was not sent";
    wipe_all_of(signon);
    wipe_all_of(toc_signon);
    rig.toc->write(data_frame(2, "SIGN_ON:TOC1.0") + data_frame(3, "NICK:Alice") +
                   data_frame(4, "CONFIG:m 1\n"));
    ASSERT_TRUE(rig.pump_until([&] { return rig.gw.toc.signed_on; }));

    rig.irc->write("PRIVMSG #CONTACT_LIST :DISCONNECT\r\n");
    ASSERT_TRUE(rig.pump_until([&] { return rig.toc->closed_by_peer; }));
    EXPECT_FALSE(rig.gw.toc.signed_on);

    rig.irc->write("QUIT :bye\r\n");
    EXPECT_TRUE(rig.pump_until([&] { return rig.irc->closed_by_peer; }));
    rig.forget_far_ends();
    EXPECT_EQ(rig.reports, std::vector<std::string>{});
    probe::armed = true;  // the gateway and the backend go, with everything they held
  }
  probe::armed = false;
  EXPECT_EQ(probe::leaks, 0) << "blocks given back held the password";
}

}  // namespace
