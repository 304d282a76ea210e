#pragma once
// A gateway on the sim backend with the IRC side wired, a TOC far end that records frames,
// and helpers that keep the tests to "these bytes in, exactly these lines out".
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "gateway/gateway.h"
#include "irc/server.h"
#include "tests/support/sim_gateway_harness.h"

namespace irc_test {

using platform::sim::ConnectionPeer;

struct Frame {
  int type = 0;
  int seq = 0;
  std::string data;
  bool operator==(const Frame&) const = default;
};

// The FLAP frames in `bytes`, in order; a torn frame at the end fails the test.
std::vector<Frame> parse_frames(const std::string& bytes);

// "a", "b" -> "a\r\nb\r\n".
std::string crlf(std::initializer_list<std::string> lines);
// Bytes received, one element per line (CR LF kept), for readable mismatches.
std::vector<std::string> split_lines(const std::string& bytes);

std::string notice(const std::string& text);  // a gateway notice line, CR LF included
std::string numeric(const std::string& code, const std::string& nick, const std::string& text);
// The notices HELP answers with in #CONTACT_LIST.
std::string help_lines();

// Exactly what a welcome sends while not signed on, with no buddy and nothing kept.
std::string welcome_not_signed_on(const std::string& nick);
// The registration replies for `nick` (no 001), without the welcome that follows.
std::string registration_replies(const std::string& nick);
// What a client that sent CAP gets at registration (001 to 005, the MOTD), and its welcome
// while not signed on, with no buddy and nothing kept.
std::string cap_registration_replies(const std::string& nick);
std::string cap_welcome_not_signed_on(const std::string& nick);

class IrcTest : public ::testing::Test {
 protected:
  IrcTest();
  ~IrcTest() override;

  // A local client, accepted; nothing sent yet.
  ConnectionPeer& connect(const std::string& address = "127.0.0.1");
  // A local client registered as `nick`, its registration and welcome taken away.
  ConnectionPeer& registered(const std::string& nick = "joe");
  // The client sends `bytes`; everything due runs; what the client got is returned.
  std::string exchange(ConnectionPeer& client, const std::string& bytes);
  // The TOC socket opened, connected and signed on, so that frames the gateway sends are
  // recorded.
  void toc_connected();
  // The data of every frame sent to TOC since the last call.
  std::vector<std::string> toc_data();
  void add_buddy_record(const std::string& name, const std::string& signon_time,
                        const std::string& idle_minutes, const std::string& user_class);

  SimGatewayHarness h;
  TGateway& gw = h.gw;
};

}  // namespace irc_test
