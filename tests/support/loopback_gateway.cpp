#include "tests/support/loopback_gateway.h"

#include <chrono>

#include "irc/server.h"
#include "toc/wiring.h"

namespace test_support {

namespace {
constexpr int kStepLimitMs = 10000;  // a guard against a hanging test, not a measurement
}

// Port 0: the system picks a free one.
LoopbackGateway::LoopbackGateway(int toc_port)
    : GatewayHarness(posix, harness_settings("127.0.0.1", toc_port, 0)) {
  attach_irc_handlers(gw.irc, gw.toc);
  attach_toc_handlers(gw.toc);
  irc_port = gw.irc.irc_listener->bound_port();
}

bool LoopbackGateway::pump_until(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepLimitMs);
  for (;;) {
    if (around_loop) around_loop(true);
    posix.process_messages();
    if (around_loop) around_loop(false);
    if (irc) irc->poll_in();
    if (toc) toc->poll_in();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    posix.wait_for_message(5);
  }
}

std::string LoopbackGateway::irc_through(const std::string& last) {
  std::string got;
  pump_until([&] { return !(got = irc->take_through(last)).empty(); });
  return got;
}

std::string LoopbackGateway::toc_frame() {
  std::string got;
  pump_until([&] { return !(got = toc->take_frame()).empty(); });
  return got;
}

}  // namespace test_support
