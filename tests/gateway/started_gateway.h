#pragma once
// A gateway started as the library starts it, on the sim backend: the plug-in object, the
// page registered (its form and controls come with the host's first show), the timers and
// both sockets, every handler attached. The host's
// side is played here: "load" with a settings directory in the sim's INI files, and every
// request recorded.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "gateway/gateway.h"
#include "gateway/settings.h"
#include "platform/sim/sim_platform.h"
#include "tests/support/client_lines.h"

namespace gateway_test {

inline const std::string kSettingsDir = "/home/joe/.config/gatelink/";
inline const std::string kSettingsFile = kSettingsDir + "GATELINK.INI";

struct Request {
  std::string name;
  std::string text;  // the alert text of "systraySetAlert", the top page of "prefsInitialize"
};

class StartedGateway : public ::testing::Test {
 protected:
  // Starts the gateway; "load" follows at once, as the host sends it right after loading the
  // library. The start-up tick has not run yet.
  StartedGateway();
  ~StartedGateway() override;

  // The start-up tick: the thread processes messages for the first time.
  void first_tick() { sim.advance(1); }
  // The library is unloaded.
  void unload();
  // "Enable proxy service" turned the other way, and "Reset", as the page's clicks run them:
  // what escapes is reported to the platform.
  void toggle_proxy() {
    sim.guarded([this] { set_proxy_enabled(gw, !gw.config.proxy_on); });
  }
  void reset() {
    sim.guarded([this] { load_settings(gw); });
  }
  // The host shows the page (show = 1) in its preferences window, or hides it (show = 0);
  // the answer of the request.
  std::int32_t show_page(std::int32_t show = 1);

  platform::sim::ListenerPeer& irc() { return sim.peer(*gw.irc.irc_listener); }
  platform::sim::ClientSocketPeer& toc() { return sim.peer(*gw.toc.toc_socket); }
  // A local client, accepted and registered as joe; what it got so far is taken.
  platform::sim::ConnectionPeer& registered_client();
  // The client's lines since the last call, line ends taken off.
  std::vector<std::string> lines(platform::sim::ConnectionPeer& client);
  // CONNECT alice from the client and the server's whole sign-on, with bob online and carol
  // offline; the init-done wait has passed. What both ends got is taken.
  void sign_on(platform::sim::ConnectionPeer& client);
  // What the server receives from here on, as frames' data.
  std::vector<std::string> toc_commands();

  std::vector<Request>& requests();
  std::vector<std::string> tray_alerts();

  platform::sim::SimPlatform sim;  // first: outlives every component
  TGateway gw;

 private:
  test_support::LineSplitter lines_;
  platform::WindowHandle host_window_ = 0;
};

// A DATA frame with the server's message, each with the next sequence number.
std::string server_data(std::string_view message);

// The client's view of the gateway's lines.
using test_support::buddy_prefix;
using test_support::notice;
using test_support::topic;

// "a\rb\r\rc" -> {"a\rb", "c"}
std::vector<std::string> paragraphs(const std::string& text);

}  // namespace gateway_test
