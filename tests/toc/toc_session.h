#pragma once
// A gateway on the sim backend with the TOC side wired, an IRC client connected, and the
// server's side played by the test: frames built here byte by byte, independently of the
// program's own framing, and the client's lines read back one by one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/gateway.h"
#include "tests/support/client_lines.h"
#include "tests/support/sim_gateway_harness.h"
#include "tests/support/toc_frames.h"
#include "toc/wiring.h"

namespace toc_test {

using test_support::buddy_prefix;
using test_support::flap_frame;
using test_support::notice;
using test_support::topic;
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

// The client's view of the gateway's lines.
inline std::string join(std::string_view name) {
  return buddy_prefix(name) + " JOIN #CONTACT_LIST";
}
inline std::string part(std::string_view name) {
  return buddy_prefix(name) + " PART #CONTACT_LIST";
}
inline std::string away(std::string_view name) {
  return buddy_prefix(name) + " PRIVMSG #CONTACT_LIST :\x01" "ACTION is away.\x01";
}
inline std::string back(std::string_view name) {
  return buddy_prefix(name) + " PRIVMSG #CONTACT_LIST :\x01" "ACTION is back.\x01";
}
inline std::string privmsg(std::string_view from, std::string_view text,
                           std::string_view to = "joe") {
  return buddy_prefix(from) + " PRIVMSG " + std::string(to) + " :" + std::string(text);
}

using Lines = std::vector<std::string>;

struct TocSession : SimGatewayHarness {
  static constexpr int kSeq = 1000;  // what the connect draws for flap_seq

  TocSession() : client(connect_client()) {
    attach_toc_handlers(gw.toc);
    gw.irc.irc_nick = "joe";
    sim.set_reverse_lookup("127.0.0.1", "toc.local");
  }

  // Every whole line the client received since the last call, line ends taken off.
  Lines lines() { return lines_.take(client.take_received()); }

  // The server's bytes arrive as one read, and the gateway handles what is due.
  void server_sends(std::string_view bytes) {
    toc().send(bytes);
    sim.run_pending();
  }

  // CONNECT's part: names stored, socket opened and answered; FLAPON is then taken.
  void connect(std::string name = "alice", std::string roasted = "0x3500") {
    gw.toc.login_name = std::move(name);
    gw.toc.roasted_password = std::move(roasted);
    sim.set_next_random(kSeq);
    gw.toc.toc_socket->open();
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
  }

  // sign_on, then the server's list with bob and carol, bob online.
  void sign_on_with_buddies() {
    sign_on();
    server_sends(server_data("CONFIG:m 1\ng Buddies\nb bob\nb carol\n"));
    server_sends(server_data("UPDATE_BUDDY:bob:T:0:1000:0: O"));
    toc().take_sent();
    lines();
  }

  platform::sim::ConnectionPeer& client;

 private:
  test_support::LineSplitter lines_;
};

}  // namespace toc_test
