#include "tests/support/sim_gateway_harness.h"

platform::sim::ConnectionPeer& SimGatewayHarness::connect_client(const std::string& address) {
  auto& client = irc().connect_client(address);
  sim.run_pending();
  return client;
}
