// The library's life on the sim backend: start-up, the start-up tick, the proxy-service
// switch, shutdown.
#include "gateway/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/hidden_texts.h"
#include "gateway/listener_status.h"
#include "irc/output.h"
#include "platform/sockets.h"
#include "plugin/exports.h"
#include "plugin/plugin.h"
#include "plugin/prefs_pages.h"
#include "tests/gateway/started_gateway.h"

namespace gateway_test {
namespace {

using Lines = std::vector<std::string>;
using StartUp = StartedGateway;

TEST_F(StartUp, CreatesEverythingClosedAndReadsNothingUntilTheFirstTick) {
  ASSERT_NE(plugin_instance, nullptr);
  EXPECT_EQ(plugin_version(), 1);
  EXPECT_EQ(plugin_instance->GetGuid(), kPluginGuid);
  EXPECT_FALSE(gw.starting_up);

  // The preferences item holds the one page, a form page whose form is not made yet, and
  // registered it with the host at "start".
  ASSERT_EQ(plugin_instance->items->Count(), 1);
  EXPECT_EQ(plugin_instance->items->Get(0), gw.pref_item);
  EXPECT_TRUE(gw.pref_item->option);
  ASSERT_EQ(gw.pref_item->pages->Count(), 1);
  auto* page = dynamic_cast<TPrefForm*>(gw.pref_item->pages->Get(0));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->form, nullptr);
  EXPECT_EQ(gw.prefs_form, nullptr);
  EXPECT_EQ(page->GetName(), unscramble(hidden::k_page_name));
  EXPECT_EQ(page->short_text, unscramble(hidden::k_page_short_text));
  EXPECT_EQ(page->long_text, unscramble(hidden::k_page_long_text));
  EXPECT_EQ(page->bitmap, static_cast<std::int32_t>(gw.page_bitmap->handle()));
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(requests()[0].name, "prefsInitialize");
  EXPECT_EQ(requests()[0].text, page->GetName());
  EXPECT_TRUE(gw.pref_item->started);

  EXPECT_FALSE(sim.has_page_ui()) << "no window or control before the host shows the page";

  struct TimerCase {
    const char* name;
    platform::Timer* timer;
    std::uint32_t interval;
    bool enabled;
  };
  for (const auto& t : {TimerCase{"init_done", gw.toc.init_done_timer, 7000, false},
                        TimerCase{"auto_reply", gw.toc.auto_reply_timer, 5000, false},
                        TimerCase{"idle", gw.toc.idle_timer, 600000, false},
                        TimerCase{"startup", gw.startup_timer, 1, true}}) {
    SCOPED_TRACE(t.name);
    ASSERT_NE(t.timer, nullptr);
    EXPECT_EQ(t.timer->interval(), t.interval);
    EXPECT_EQ(t.timer->enabled(), t.enabled);
    EXPECT_TRUE(t.timer->on_timer);
  }
  EXPECT_TRUE(gw.toc.toc_socket->on_connect && gw.toc.toc_socket->on_read &&
              gw.toc.toc_socket->on_disconnect && gw.toc.toc_socket->on_error);
  EXPECT_TRUE(gw.irc.irc_listener->on_accept && gw.irc.irc_listener->on_client_read &&
              gw.irc.irc_listener->on_client_closed);

  // Nothing is open, nothing applied, no field filled before the tick.
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  EXPECT_FALSE(gw.toc.toc_socket->active() || gw.toc.toc_socket->connecting());
  EXPECT_FALSE(gw.config.proxy_on);
  EXPECT_FALSE(gw.config.tray_alerts);
  EXPECT_EQ(gw.config.irc_port, "");

  // The tick falls due after 1 ms.
  sim.set_ini_file(kSettingsFile, "[Settings]\r\nEdit3=7777\r\n");
  sim.run_pending();
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  first_tick();
  EXPECT_FALSE(gw.startup_timer->enabled());
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(irc().port(), 7777);
  EXPECT_TRUE(sim.errors().empty());
}

TEST_F(StartUp, WithNoSettingsFileTheFirstTickOpensTheListenerOn6667Once) {
  first_tick();
  EXPECT_TRUE(gw.config.proxy_on);
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(irc().port(), 6667);
  EXPECT_EQ(irc().open_count(), 1);
  // A local client gets in.
  auto& client = registered_client();
  EXPECT_TRUE(client.open());
  // The tick never comes again: a switch turned off stays off.
  toggle_proxy();
  sim.advance(60000);
  EXPECT_FALSE(gw.config.proxy_on);
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(irc().open_count(), 1);
}

TEST_F(StartUp, WithTheSwitchStoredOffTheListenerWaitsForTheUser) {
  sim.set_ini_file(kSettingsFile, "[Settings]\r\nCheckbox1=0\r\nEdit3=6700\r\n");
  first_tick();
  EXPECT_FALSE(gw.config.proxy_on);
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(irc().open_count(), 0);
  // A port saved waits for the next load; the switch opens on the applied one.
  settings edited = gw.config;
  edited.irc_port = "6800";
  save_settings(gw, edited);
  toggle_proxy();
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(irc().port(), 6700);
}

// A windowed host shows no error report: the page and the tray say why the listener is not
// open, until an open works or the switch goes off.
TEST_F(StartUp, WithThePortTakenThePageAndTheTraySayWhyUntilTheSwitchOpensIt) {
  const std::string taken = "Port 6667 is taken by another program";
  sim.take_port(6667);
  first_tick();
  EXPECT_TRUE(gw.config.proxy_on);
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(gw.status_line.shown(), taken);
  EXPECT_EQ(tray_alerts(), (Lines{"Gate-link - " + taken}));
  EXPECT_TRUE(sim.take_errors().empty());

  // Unticking has nothing to close and takes the reason away; ticking again tries again.
  toggle_proxy();
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(gw.status_line.shown(), "Make an IRC connection to 127.0.0.1");
  toggle_proxy();
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(gw.status_line.shown(), taken);
  EXPECT_EQ(tray_alerts().size(), 2u);

  // A status reported meanwhile is kept behind the reason, and shown once the port opens.
  set_status_topic(gw.irc, "Not connected to AIM");
  EXPECT_EQ(gw.status_line.shown(), taken);
  sim.free_port(6667);
  toggle_proxy();
  toggle_proxy();
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(irc().port(), 6667);
  EXPECT_EQ(gw.status_line.shown(), "Not connected to AIM");
  EXPECT_TRUE(sim.errors().empty());
}

TEST_F(StartUp, WithSystrayAlertsOffARefusedPortIsShownOnThePageOnly) {
  sim.set_ini_file(kSettingsFile, "[Settings]\r\nCheckbox2=0\r\nEdit3=7000\r\n");
  sim.take_port(7000);
  first_tick();
  EXPECT_EQ(gw.status_line.shown(), "Port 7000 is taken by another program");
  EXPECT_TRUE(tray_alerts().empty());
}

// Save applies nothing, but for a listener the system refused: a user who saw the port taken
// and saved another one sees it open there.
TEST_F(StartUp, SavingAnotherPortAfterARefusalOpensTheListenerThere) {
  sim.take_port(6667);
  first_tick();
  ASSERT_FALSE(gw.irc.irc_listener->is_open());
  // The same port, still taken: the page says so again.
  save_settings(gw);
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(tray_alerts().size(), 2u);

  settings edited = gw.config;
  edited.irc_port = "6670";
  save_settings(gw, edited);
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(irc().port(), 6670);
  EXPECT_EQ(gw.status_line.shown(), "Make an IRC connection to 127.0.0.1");
  EXPECT_NE(sim.ini_file(kSettingsFile).find("Edit3=6670"), std::string::npos);

  // Once open, a saved port waits for the next load again.
  edited.irc_port = "6680";
  save_settings(gw, edited);
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(irc().port(), 6670);
  EXPECT_EQ(tray_alerts().size(), 2u);
}

TEST(ListenerFailureText, NamesThePortAndWhy) {
  struct Case {
    int port;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {6667, platform::wsa::kAddressInUse, "Port 6667 is taken by another program"},
      {80, platform::wsa::kAccessDenied, "Port 80: permission denied"},
      {6667, platform::wsa::kAddressNotAvailable, "Port 6667: address not available"},
      {70000, platform::wsa::kAddressNotAvailable, "Port 70000 is out of range"},
      {-1, platform::wsa::kInvalidArgument, "Port -1 is out of range"},
      {6667, 12345, "Port 6667: socket error 12345"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(listener_failure_text(c.port, c.code), c.text) << c.port << " " << c.code;
}

TEST_F(StartUp, TheSwitchDoesNothingWhileStartingUp) {
  first_tick();
  gw.starting_up = true;
  toggle_proxy();
  EXPECT_FALSE(gw.config.proxy_on);
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  gw.starting_up = false;
}

TEST_F(StartUp, UntickingWhileSignedOnEndsBothSidesAndKeepsTheTeardownForTheNextClient) {
  first_tick();
  auto& client = registered_client();
  sign_on(client);
  ASSERT_TRUE(gw.toc.toc_socket->active());

  toggle_proxy();
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  EXPECT_TRUE(client.closed());
  EXPECT_TRUE(lines(client).empty());  // the client hears nothing of it
  EXPECT_FALSE(gw.toc.toc_socket->active());
  EXPECT_TRUE(toc().closed_by_program());
  EXPECT_FALSE(gw.toc.signed_on);
  EXPECT_EQ(gw.toc.buddy_last, -1);
  EXPECT_EQ(gw.status_line.shown(), "Not connected to AIM");
  EXPECT_EQ(tray_alerts().back(), "Gate-link - Not connected to AIM");

  // What the teardown said waits in the playback buffer: bob's PART, the topic, the notice.
  Lines kept;
  for (const auto& entry : gw.irc.playback) kept.push_back(entry.line);
  ASSERT_GE(kept.size(), 3u);
  EXPECT_EQ(kept[0], buddy_prefix("bob") + " PART #CONTACT_LIST\r\n");
  EXPECT_NE(std::find(kept.begin(), kept.end(), topic("Not connected to AIM") + "\r\n"),
            kept.end());

  // Ticked again, the listener reopens and the next client gets it all played back.
  toggle_proxy();
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  auto& next = irc().connect_client("127.0.0.1");
  sim.run_pending();
  next.send("NICK joe\r\nUSER joe 0 * :Joe\r\n");
  sim.advance(1000);
  const Lines got = lines(next);
  const auto from =
      std::find(got.begin(), got.end(),
                notice("Welcome back, heres what happened while you were disconnected:"));
  ASSERT_NE(from, got.end());
  Lines replayed(from + 1, from + 1 + static_cast<long>(kept.size()));
  for (auto& line : replayed) line += "\r\n";
  EXPECT_EQ(replayed, kept);
  EXPECT_EQ(*(from + 1 + static_cast<long>(kept.size())), notice("End of playback."));
  EXPECT_TRUE(gw.irc.playback.empty());
}

// Unticking abandons a connect under way without a teardown: the password stored for it is
// overwritten all the same.
TEST_F(StartUp, UntickingWhileConnectingOverwritesThePassword) {
  first_tick();
  auto& client = registered_client();
  client.send("PRIVMSG #CONTACT_LIST :CONNECT alice a long enough password\r\n");
  sim.run_pending();
  ASSERT_TRUE(gw.toc.toc_socket->connecting());
  const std::string roasted = gw.toc.roasted_password;
  ASSERT_GT(roasted.size(), 15u);  // held outside the string
  const char* held = gw.toc.roasted_password.data();

  toggle_proxy();
  EXPECT_FALSE(gw.toc.toc_socket->connecting());
  ASSERT_TRUE(gw.toc.roasted_password.empty());
  ASSERT_EQ(gw.toc.roasted_password.data(), held);
  EXPECT_EQ(std::string(held, roasted.size()), std::string(roasted.size(), '\0'));
}

TEST_F(StartUp, UnloadSendsNothingSavesNothingAndLeavesTheExportsAnswering0) {
  first_tick();
  auto& client = registered_client();
  sign_on(client);
  auto& toc_end = toc();
  auto& irc_end = irc();
  const auto requests_before = requests().size();
  unload();
  EXPECT_EQ(plugin_instance, nullptr);
  EXPECT_EQ(plugin_version(), 0);
  EXPECT_EQ(plugin_main("start", nullptr), 0);
  TLoadRecord load{};
  EXPECT_EQ(plugin_main("load", &load), 0);
  EXPECT_EQ(load.guid[0], '\0');
  EXPECT_EQ(requests().size(), requests_before);
  // Both far ends see their connection end, and not a byte more.
  EXPECT_TRUE(client.closed());
  EXPECT_EQ(client.take_received(), "");
  EXPECT_FALSE(toc_end.exists());
  EXPECT_EQ(toc_end.take_sent(), "");
  EXPECT_FALSE(irc_end.exists());
  EXPECT_FALSE(sim.has_ini_file(kSettingsFile));
  EXPECT_TRUE(gw.irc.playback.empty());
  EXPECT_TRUE(gw.toc.buddies.empty());
  EXPECT_TRUE(gw.irc.irc_nick.empty());
  EXPECT_TRUE(gw.toc.login_name.empty());
  EXPECT_EQ(gw.page_bitmap, nullptr);
  EXPECT_EQ(gw.irc.irc_listener, nullptr);
  // Nothing that was due fires any more.
  sim.advance(60000);
  EXPECT_TRUE(sim.errors().empty());
}

}  // namespace

namespace {

// A host that lets the thread process messages before it sends "load": the start-up tick then
// comes while the settings directory is still unknown.
std::vector<std::string> g_slow_host_requests;
std::int32_t GL_CDECL slow_host(const char*, const char* request, void*) {
  g_slow_host_requests.emplace_back(request ? request : "");
  return 0;
}

class SlowHost : public ::testing::Test {
 protected:
  SlowHost() {
    g_slow_host_requests.clear();
    gateway_startup(gw, sim);
  }
  ~SlowHost() override {
    if (plugin_version() != 0) gateway_shutdown(gw);
  }
  void load() {
    TLoadRecord record{};
    record.settings_dir = kSettingsDir.c_str();
    record.host_text = "slow host";
    record.callback = &slow_host;
    ASSERT_EQ(plugin_main("load", &record), 0);
  }
  platform::sim::ListenerPeer& irc() { return sim.peer(*gw.irc.irc_listener); }

  platform::sim::SimPlatform sim;
  TGateway gw;
};

TEST_F(SlowHost, TheSettingsWaitForLoadAndAreReadFromTheHostsDirectory) {
  // What the process's current directory happens to hold must never be taken for the settings.
  sim.set_ini_file("GATELINK.INI", "[Settings]\r\nEdit3=6001\r\nEdit1=stray.example\r\n");
  sim.set_ini_file(kSettingsFile, "[Settings]\r\nEdit3=7002\r\nEdit1=toc.example\r\n");

  plugin_main("start", nullptr);  // a host that starts before it loads
  sim.advance(500);
  EXPECT_FALSE(gw.config.proxy_on);
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(gw.config.toc_host, "");
  EXPECT_FALSE(gw.startup_timer->enabled()) << "waiting costs no timer ticks";
  EXPECT_TRUE(g_slow_host_requests.empty());

  load();
  EXPECT_FALSE(gw.irc.irc_listener->is_open()) << "the settings load runs on the message loop";
  sim.advance(1);
  EXPECT_TRUE(gw.config.proxy_on);
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(irc().port(), 7002);
  EXPECT_EQ(gw.config.toc_host, "toc.example");
  EXPECT_EQ(gw.toc.toc_socket->host(), "toc.example");
  EXPECT_EQ(irc().open_count(), 1);

  // The page was not registered by the "start" that came before "load"; the next one does it.
  plugin_main("start", nullptr);
  EXPECT_EQ(g_slow_host_requests, std::vector<std::string>{"prefsInitialize"});

  // A second "load" loads nothing again.
  load();
  sim.advance(100);
  EXPECT_EQ(irc().open_count(), 1);
}

TEST_F(SlowHost, AHostThatLoadsBeforeTheFirstTickIsServedAsBefore) {
  sim.set_ini_file(kSettingsFile, "[Settings]\r\nEdit3=7003\r\n");
  load();
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  sim.advance(1);
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(irc().port(), 7003);
  EXPECT_EQ(irc().open_count(), 1);
}

}  // namespace
}  // namespace gateway_test
