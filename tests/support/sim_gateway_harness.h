#pragma once
// The gateway harness on a sim backend of its own, with the far ends of its sockets at hand.
#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"
#include "tests/support/gateway_harness.h"

namespace test_support {
struct SimBackend {
  platform::sim::SimPlatform sim;
};
}  // namespace test_support

struct SimGatewayHarness : test_support::SimBackend, GatewayHarness {
  SimGatewayHarness() : GatewayHarness(sim) {}

  platform::sim::ListenerPeer& irc() { return sim.peer(*gw.irc.irc_listener); }
  platform::sim::ClientSocketPeer& toc() { return sim.peer(*gw.toc.toc_socket); }
  // A local IRC client connected and accepted (the accept event delivered).
  platform::sim::ConnectionPeer& connect_client(const std::string& address = "127.0.0.1");
  // The lines the gateway has kept for an absent client, without their times.
  std::vector<std::string> playback() const {
    std::vector<std::string> lines;
    for (const auto& entry : gw.irc.playback) lines.push_back(entry.line);
    return lines;
  }
};
