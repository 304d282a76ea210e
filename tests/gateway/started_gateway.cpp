#include "tests/gateway/started_gateway.h"

#include <cstring>

#include "gateway/startup.h"
#include "plugin/exports.h"
#include "plugin/host_records.h"
#include "plugin/prefs_pages.h"
#include "tests/support/toc_frames.h"

namespace gateway_test {
namespace {

std::vector<Request> g_requests;

std::int32_t GL_CDECL record_request(const char* guid, const char* request, void* data) {
  EXPECT_STREQ(guid, kPluginGuid);
  Request entry{request ? request : "", {}};
  if (entry.name == "systraySetAlert" && data) {
    const auto* record = static_cast<const TSystrayAlertRecord*>(data);
    entry.text = record->text ? record->text : "";
  } else if (entry.name == "prefsInitialize" && data) {
    const auto* record = static_cast<const TPrefsInitRecord*>(data);
    entry.text = record->top_name ? record->top_name : "";
  }
  g_requests.push_back(entry);
  return 0;
}

}  // namespace

StartedGateway::StartedGateway() {
  g_requests.clear();
  // What an earlier test's page left.
  platform::set_application_window(0);
  gateway_startup(gw, sim);
  TLoadRecord load{};
  load.settings_dir = kSettingsDir.c_str();
  load.host_text = "test host";
  load.callback = &record_request;
  EXPECT_EQ(plugin_main("load", &load), 0);
  EXPECT_EQ(plugin_main("initialLoad", nullptr), 0);
  EXPECT_EQ(plugin_main("start", nullptr), 0);
}

StartedGateway::~StartedGateway() {
  if (plugin_version() != 0) unload();
}

void StartedGateway::unload() {
  plugin_main("stop", nullptr);
  plugin_main("unload", nullptr);
  gateway_shutdown(gw);
}

std::int32_t StartedGateway::show_page(std::int32_t show) {
  // The host's window is a record among the page's: made again when they went with a hide.
  if (show == 1 && (!host_window_ || !sim.has_page_ui() || !sim.windows().window(host_window_)))
    host_window_ = sim.windows().create_window(sim.windows().desktop_window(), 600, 500);
  const std::string top = gw.pref_item ? gw.pref_item->GetTopName() : std::string();
  TPrefsShowRecord record{};
  record.show = show;
  record.top_name = top.c_str();
  record.parent = host_window_;
  return plugin_main("prefsShow", &record);
}

std::vector<Request>& StartedGateway::requests() { return g_requests; }

std::vector<std::string> StartedGateway::tray_alerts() {
  std::vector<std::string> texts;
  for (const auto& r : g_requests)
    if (r.name == "systraySetAlert") texts.push_back(r.text);
  return texts;
}

platform::sim::ConnectionPeer& StartedGateway::registered_client() {
  auto& client = irc().connect_client("127.0.0.1");
  sim.run_pending();
  client.send("NICK joe\r\nUSER joe 0 * :Joe\r\n");
  sim.advance(1000);
  lines(client);
  return client;
}

std::vector<std::string> StartedGateway::lines(platform::sim::ConnectionPeer& client) {
  return lines_.take(client.take_received());
}

void StartedGateway::sign_on(platform::sim::ConnectionPeer& client) {
  client.send("PRIVMSG #CONTACT_LIST :CONNECT alice secret\r\n");
  sim.run_pending();
  ASSERT_TRUE(toc().connecting());
  toc().accept_connect("127.0.0.1");
  sim.run_pending();
  toc().send(test_support::signon_frame(1));
  sim.run_pending();
  toc().send(server_data("SIGN_ON:TOC1.0") + server_data("NICK:Alice"));
  sim.run_pending();
  toc().send(server_data("CONFIG:m 1\ng Buddies\nb bob\nb carol\n"));
  sim.run_pending();
  toc().send(server_data("UPDATE_BUDDY:bob:T:0:1000:0: O"));
  sim.advance(10000);
  ASSERT_TRUE(gw.toc.signed_on);
  toc().take_sent();
  lines(client);
}

std::vector<std::string> StartedGateway::toc_commands() {
  std::string bytes = toc().take_sent();
  std::vector<std::string> out;
  for (std::string frame; !(frame = test_support::take_frame(bytes)).empty();) {
    std::string data = frame.substr(6);
    if (!data.empty() && data.back() == '\0') data.pop_back();
    out.push_back(std::move(data));
  }
  return out;
}

std::string server_data(std::string_view message) {
  static unsigned seq = 100;
  return test_support::flap_frame(2, ++seq, message);
}

std::vector<std::string> paragraphs(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const auto end = text.find("\r\r", at);
    if (end == std::string::npos) {
      out.push_back(text.substr(at));
      return out;
    }
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
}

}  // namespace gateway_test
