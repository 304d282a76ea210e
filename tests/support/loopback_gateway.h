#pragma once
// The gateway on the posix backend over real loopback sockets, for the tests that play the IRC
// client and the TOC server with plain sockets on the gateway's own thread: the harness with
// every handler attached, the TOC socket aimed at 127.0.0.1 and the listener open on a port
// the system picks. What the platform reports as an escaped error is collected.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/posix_platform.h"
#include "tests/support/gateway_harness.h"
#include "tests/support/loopback_toc_server.h"

namespace test_support {

struct PosixBackend {
  PosixBackend() {
    posix.set_error_sink([this](std::string_view m) { reports.emplace_back(m); });
  }
  platform::posix::PosixPlatform posix;
  std::vector<std::string> reports;
};

class LoopbackGateway : public PosixBackend, public GatewayHarness {
 public:
  explicit LoopbackGateway(int toc_port);

  // Runs the gateway's loop, reading both far ends, until `done` holds or the guard (10 s)
  // expires; false then. `around_loop`, when set, is told true before and false after each
  // run of the gateway's handlers.
  bool pump_until(const std::function<bool()>& done);
  // The IRC client's bytes up to and including the end of `last`; empty after the guard.
  std::string irc_through(const std::string& last);
  // The next whole frame the TOC server receives; empty after the guard.
  std::string toc_frame();

  int irc_port = 0;                   // where the listener listens
  std::unique_ptr<LoopbackPeer> irc;  // the IRC client, once connected
  std::unique_ptr<LoopbackPeer> toc;  // the TOC server's end, once accepted
  std::function<void(bool running)> around_loop;
};

}  // namespace test_support
