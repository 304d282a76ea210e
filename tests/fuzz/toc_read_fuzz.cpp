// The TOC read path: a client connected and registered, the server's bytes as they come, in
// reads of up to 64 KB, with closes, resets and errors between them, new connects, idle time
// and the client leaving and coming back. Nothing may reach the handler boundary, and every
// line the client receives is one line ending in CR LF, whatever the server's texts hold.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "irc/server.h"
#include "tests/fuzz/gateway_fuzz.h"
#include "tests/support/sim_gateway_harness.h"
#include "toc/wiring.h"

namespace {

struct Run {
  SimGatewayHarness h;
  platform::sim::ConnectionPeer* client = nullptr;

  Run() {
    attach_irc_handlers(h.gw.irc, h.gw.toc);
    attach_toc_handlers(h.gw.toc);
    h.sim.set_reverse_lookup("127.0.0.1", "toc.local");
    client_arrives();
  }

  void client_arrives() {
    client = &h.connect_client();
    client->send("NICK joe\r\nUSER joe 0 * :Joe\r\n");
    h.sim.run_pending();
  }

  // CONNECT's part, as the channel command leaves it: names stored, socket opened, answered.
  void connect() {
    h.gw.toc.login_name = "alice";
    h.gw.toc.roasted_password = "0x3500";
    h.sim.set_next_random(1000);
    h.gw.toc.toc_socket->open();
    h.toc().accept_connect("127.0.0.1");
    h.sim.run_pending();
  }

  void check() {
    if (client != nullptr) fuzz::check_lines(client->take_received(), "irc client");
    if (!h.sim.errors().empty()) fuzz::fail("reached the handler boundary", h.sim.errors().front());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  Run run;
  run.connect();
  run.check();

  while (!in.empty()) {
    auto& toc = run.h.toc();
    try {
      switch (in.byte() % fuzz::toc_op::kCount) {
        case fuzz::toc_op::kServerBytes: {
          const auto bytes = in.take(in.u16());
          if (toc.active()) {
            toc.send(bytes);
            run.h.sim.run_pending();
          }
          break;
        }
        case fuzz::toc_op::kEnding:
          if (toc.active()) {
            switch (in.byte() % 3) {
              case 0:
                toc.close_from_peer();
                break;
              case 1:
                toc.reset();
                break;
              default:
                toc.error(10060);
                break;
            }
            run.h.sim.run_pending();
          }
          break;
        case fuzz::toc_op::kTime:
          run.h.sim.advance(50u * in.byte());
          break;
        case fuzz::toc_op::kReconnect:
          if (!run.h.gw.toc.toc_socket->active() && !run.h.gw.toc.toc_socket->connecting())
            run.connect();
          break;
        default:
          if (run.client != nullptr) {
            run.check();
            run.client->close();
            run.h.sim.run_pending();
            run.client = nullptr;
          }
          run.client_arrives();
          break;
      }
    } catch (const std::logic_error&) {
      // A step the far end cannot take in this state (the sim says so): skipped.
    }
    run.check();
  }
  return 0;
}
