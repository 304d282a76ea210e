#pragma once
// A gateway on the sim backend with the TOC side wired, an IRC client connected, and the
// server's side played by the test: frames built here byte by byte, independently of the
// program's own framing. What the TOC side reports is recorded at its callback table, one
// text per event (events()); the IRC client's lines stay readable too (lines()), for what
// only the user's client shows.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gateway/gateway.h"
#include "tests/support/client_lines.h"
#include "tests/support/gateway_harness.h"
#include "tests/support/toc_frames.h"
#include "toc/callbacks.h"
#include "toc/commands.h"
#include "toc/wiring.h"

namespace toc_test {

using test_support::flap_frame;
using test_support::notice;
using test_support::u16;

// A DATA frame with the server's message; `nul` adds the NUL some servers end it with.
inline std::string server_data(std::string_view message, unsigned seq = 7, bool nul = false) {
  return nul ? test_support::data_frame(seq, message) : flap_frame(2, seq, message);
}
inline std::string server_signon(unsigned seq = 1) { return test_support::signon_frame(seq); }
inline std::string server_signoff(unsigned seq = 9) { return flap_frame(4, seq, ""); }

// What the gateway must send: a DATA frame with the command and its NUL.
inline std::string client_command(unsigned seq, std::string_view command) {
  return test_support::data_frame(seq, command);
}

using Lines = std::vector<std::string>;
using Events = std::vector<std::string>;

// The events as events() records them.
inline std::string on(std::string_view name) { return "on " + std::string(name); }
inline std::string off(std::string_view name) { return "off " + std::string(name); }
inline std::string went_away(std::string_view name) { return "away " + std::string(name); }
inline std::string came_back(std::string_view name) { return "back " + std::string(name); }
inline std::string im(std::string_view from, std::string_view text) {
  return "im " + std::string(from) + ": " + std::string(text);
}
inline std::string auto_im(std::string_view from, std::string_view text) {
  return "auto " + std::string(from) + ": " + std::string(text);
}
inline std::string unavailable(std::string_view name, std::string_view error) {
  return "unavailable " + std::string(name) + ": " + std::string(error);
}
inline std::string told(std::string_view text) { return "notice: " + std::string(text); }
inline std::string status(toc_status s, std::string_view detail = "") {
  static const char* const names[] = {"connected", "signed on", "disconnected", "open failed"};
  return std::string(names[static_cast<int>(s)]) + ": " + std::string(detail);
}

// A callback table that writes each event down and then hands it on to `next` (the IRC
// side's, as the gateway wired it), so that the client still sees what it always saw. The
// record is shared: a gateway's teardown may still report after the test is done with it.
inline toc_callbacks recording(std::shared_ptr<Events> events, toc_callbacks next) {
  auto n = std::make_shared<toc_callbacks>(std::move(next));
  toc_callbacks t;
  t.buddy_signed_on = [events, n](std::string_view name) {
    events->push_back(on(name));
    if (n->buddy_signed_on) n->buddy_signed_on(name);
  };
  t.buddy_signed_off = [events, n](std::string_view name) {
    events->push_back(off(name));
    if (n->buddy_signed_off) n->buddy_signed_off(name);
  };
  t.buddy_went_away = [events, n](std::string_view name) {
    events->push_back(went_away(name));
    if (n->buddy_went_away) n->buddy_went_away(name);
  };
  t.buddy_came_back = [events, n](std::string_view name) {
    events->push_back(came_back(name));
    if (n->buddy_came_back) n->buddy_came_back(name);
  };
  t.im_received = [events, n](std::string_view from, std::string_view text, bool auto_response) {
    events->push_back(auto_response ? auto_im(from, text) : im(from, text));
    if (n->im_received) n->im_received(from, text, auto_response);
  };
  t.buddy_unavailable = [events, n](std::string_view name, std::string_view error) {
    events->push_back(unavailable(name, error));
    if (n->buddy_unavailable) n->buddy_unavailable(name, error);
  };
  t.notice = [events, n](std::string_view text) {
    events->push_back(told(text));
    if (n->notice) n->notice(text);
  };
  t.status_changed = [events, n](toc_status s, std::string_view detail) {
    events->push_back(status(s, detail));
    if (n->status_changed) n->status_changed(s, detail);
  };
  return t;
}

struct TocSession : GatewayHarness {
  static constexpr int kSeq = 1000;  // what the connect draws for flap_seq

  TocSession() : client(connect_client()) {
    gw.toc.callbacks = recording(events_, std::move(gw.toc.callbacks));
    attach_toc_handlers(gw.toc);
    gw.irc.irc_nick = "joe";
    sim.set_reverse_lookup("127.0.0.1", "toc.local");
  }

  // Every whole line the client received since the last call, line ends taken off.
  Lines lines() { return lines_.take(client.take_received()); }
  // Every event the TOC side reported since the last call, in order.
  Events events() { return std::exchange(*events_, {}); }

  // The server's bytes arrive as one read, and the gateway handles what is due.
  void server_sends(std::string_view bytes) {
    toc().send(bytes);
    sim.run_pending();
  }

  // CONNECT's part: the name and password kept (password "ai" roasts to 0x3500), the socket
  // opened and answered; FLAPON is then taken.
  void connect(std::string_view name = "alice", std::string_view password = "ai") {
    toc_set_login(gw.toc, name, password);
    sim.set_next_random(kSeq);
    toc_sign_on(gw.toc);
    toc().accept_connect("127.0.0.1");
    sim.run_pending();
  }

  // Connected, the sign-on exchange done, SIGN_ON and NICK in: the state "signed on". What
  // was sent and shown so far is taken.
  void sign_on() {
    connect();
    server_sends(server_signon());
    server_sends(server_data("SIGN_ON:TOC1.0") + server_data("NICK:Alice"));
    toc().take_sent();
    lines();
    events();
  }

  // sign_on, then the server's list with bob and carol, bob online.
  void sign_on_with_buddies() {
    sign_on();
    server_sends(server_data("CONFIG:m 1\ng Buddies\nb bob\nb carol\n"));
    server_sends(server_data("UPDATE_BUDDY:bob:T:0:1000:0: O"));
    toc().take_sent();
    lines();
    events();
  }

  platform::sim::ConnectionPeer& client;

 private:
  std::shared_ptr<Events> events_ = std::make_shared<Events>();
  test_support::LineSplitter lines_;
};

}  // namespace toc_test
