// The IRC read path: a gateway on the sim backend, the input cut into client reads mixed with
// idle time, TOC server events, the client leaving and a new one coming (so the playback path
// runs). Nothing may reach the handler boundary, and the client gets whole lines only.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "irc/server.h"
#include "tests/fuzz/gateway_fuzz.h"
#include "tests/support/sim_gateway_harness.h"
#include "tests/support/toc_frames.h"
#include "toc/wiring.h"

namespace {

struct Run {
  SimGatewayHarness h;
  platform::sim::ConnectionPeer* client = nullptr;
  unsigned seq = 1;

  Run() {
    attach_irc_handlers(h.gw.irc, h.gw.toc);
    attach_toc_handlers(h.gw.toc);
    h.sim.set_reverse_lookup("127.0.0.1", "toc.local");
  }

  void client_sends(std::string_view bytes) {
    if (client == nullptr) return;
    client->send(bytes);
    h.sim.run_pending();
  }

  void server_sends(std::string_view message) {
    h.toc().send(test_support::flap_frame(2, seq++, message));
    h.sim.run_pending();
  }

  void sign_on() {
    h.gw.toc.login_name = "alice";
    h.gw.toc.roasted_password = "0x3500";
    h.sim.set_next_random(1000);
    h.gw.toc.toc_socket->open();
    h.toc().accept_connect("127.0.0.1");
    h.sim.run_pending();
    h.toc().send(test_support::signon_frame(seq++));
    h.sim.run_pending();
    server_sends("SIGN_ON:TOC1.0");
    server_sends("NICK:Alice");
    server_sends("CONFIG:m 1\ng Buddies\nb bob\nb carol\n");
    server_sends("UPDATE_BUDDY:bob:T:0:1000:0: O");
  }

  void check() {
    if (client != nullptr) {
      fuzz::check_lines(client->take_received(), "irc client");
    }
    if (!h.sim.errors().empty()) fuzz::fail("reached the handler boundary", h.sim.errors().front());
  }
};

void server_event(Run& run, std::size_t which) {
  auto& toc = run.h.toc();
  const bool answered = toc.active() || toc.connecting();
  if (!answered) return;
  if (toc.connecting()) {
    toc.accept_connect("127.0.0.1");
    run.h.sim.run_pending();
    toc.send(test_support::signon_frame(run.seq++));
    run.h.sim.run_pending();
    return;
  }
  if (which == fuzz::kServerEventCount - 2) {
    toc.close_from_peer();
    run.h.sim.run_pending();
  } else if (which == fuzz::kServerEventCount - 1) {
    toc.reset();
    run.h.sim.run_pending();
  } else {
    run.server_sends(fuzz::kServerEvents[which]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  Run run;
  const std::uint8_t variant = in.byte();
  run.client = &run.h.connect_client();
  if (variant & fuzz::irc_variant::kCap) run.client_sends("CAP LS 302\r\n");
  if (variant & fuzz::irc_variant::kRegistered)
    run.client_sends("NICK joe\r\nUSER joe 0 * :Joe\r\n");
  if (variant & fuzz::irc_variant::kSignedOn) run.sign_on();
  run.check();

  while (!in.empty()) {
    try {
      switch (in.byte() % fuzz::irc_op::kCount) {
        case fuzz::irc_op::kClientBytes:
          run.client_sends(in.take(in.u16()));
          break;
        case fuzz::irc_op::kTime:
          run.h.sim.advance(50u * in.byte());
          break;
        case fuzz::irc_op::kServerEvent:
          server_event(run, in.byte() % fuzz::kServerEventCount);
          break;
        case fuzz::irc_op::kClientLeaves:
          if (run.client != nullptr) {
            run.client->close();
            run.h.sim.run_pending();
            run.client = nullptr;
          }
          break;
        default:
          if (run.client == nullptr || !run.client->open()) {
            run.client = &run.h.connect_client();
            run.client_sends("NICK joe\r\n");
          }
          break;
      }
    } catch (const std::logic_error&) {
      // A step the far end cannot take in this state (the sim says so): skipped.
    }
    run.check();
  }
  return 0;
}
