#pragma once
// A gateway on the sim backend with the TOC side wired, an IRC client connected, and the
// server's side played by the test: frames built here byte by byte, independently of the
// program's own framing, and the client's lines read back one by one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/gateway.h"
#include "tests/support/gateway_harness.h"
#include "toc/wiring.h"

namespace toc_test {

inline std::string u16(unsigned v) {
  return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

// A frame as a server sends it.
inline std::string server_frame(unsigned type, unsigned seq, std::string_view data) {
  std::string out = "*";
  out += static_cast<char>(type);
  out += u16(seq);
  out += u16(static_cast<unsigned>(data.size()));
  out.append(data);
  return out;
}
// A DATA frame with the server's message; `nul` adds the NUL some servers end it with.
inline std::string server_data(std::string_view message, unsigned seq = 7, bool nul = false) {
  std::string data(message);
  if (nul) data += '\0';
  return server_frame(2, seq, data);
}
inline std::string server_signon(unsigned seq = 1) {
  return server_frame(1, seq, std::string("\0\0\0\x01", 4));
}
inline std::string server_signoff(unsigned seq = 9) { return server_frame(4, seq, ""); }

// What the gateway must send: a DATA frame with the command and its NUL.
inline std::string client_command(unsigned seq, std::string_view command) {
  std::string data(command);
  data += '\0';
  return server_frame(2, seq, data);
}

// The client's view of the gateway's lines.
inline std::string notice(std::string_view text) {
  return ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :" + std::string(text);
}
inline std::string topic(std::string_view text) {
  return ":Gatelink TOPIC #CONTACT_LIST :" + std::string(text);
}
inline std::string prefix(std::string_view name) {
  std::string out(1, ':');
  out.append(name).append("-AIM!").append(name).append("@aim.toc.gatelink");
  return out;
}
inline std::string join(std::string_view name) { return prefix(name) + " JOIN #CONTACT_LIST"; }
inline std::string part(std::string_view name) { return prefix(name) + " PART #CONTACT_LIST"; }
inline std::string away(std::string_view name) {
  return prefix(name) + " PRIVMSG #CONTACT_LIST :\x01" "ACTION is away.\x01";
}
inline std::string back(std::string_view name) {
  return prefix(name) + " PRIVMSG #CONTACT_LIST :\x01" "ACTION is back.\x01";
}
inline std::string privmsg(std::string_view from, std::string_view text,
                           std::string_view to = "joe") {
  return prefix(from) + " PRIVMSG " + std::string(to) + " :" + std::string(text);
}

using Lines = std::vector<std::string>;

struct TocSession : GatewayHarness {
  static constexpr int kSeq = 1000;  // what the connect draws for flap_seq

  TocSession() : client(connect_client()) {
    attach_toc_handlers(gw);
    gw.irc_nick = "joe";
    sim.set_reverse_lookup("127.0.0.1", "toc.local");
  }

  // Every whole line the client received since the last call, line ends taken off.
  Lines lines() {
    pending_ += client.take_received();
    Lines out;
    std::size_t at = 0;
    for (;;) {
      const auto end = pending_.find("\r\n", at);
      if (end == std::string::npos) break;
      out.push_back(pending_.substr(at, end - at));
      at = end + 2;
    }
    pending_.erase(0, at);
    return out;
  }

  // The server's bytes arrive as one read, and the gateway handles what is due.
  void server_sends(std::string_view bytes) {
    toc().send(bytes);
    sim.run_pending();
  }

  // CONNECT's part: names stored, socket opened and answered; FLAPON is then taken.
  void connect(std::string name = "alice", std::string roasted = "0x3500") {
    gw.login_name = std::move(name);
    gw.roasted_password = std::move(roasted);
    sim.set_next_random(kSeq);
    gw.toc_socket->open();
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
  std::string pending_;
};

}  // namespace toc_test
