#include "tests/gateway/started_gateway.h"

#include <cstring>

#include "gateway/startup.h"
#include "plugin/exports.h"
#include "plugin/host_records.h"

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

std::string u16(unsigned v) {
  return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

}  // namespace

StartedGateway::StartedGateway() {
  g_requests.clear();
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
  pending_ += client.take_received();
  std::vector<std::string> out;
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

void StartedGateway::sign_on(platform::sim::ConnectionPeer& client) {
  client.send("PRIVMSG #CONTACT_LIST :CONNECT alice secret\r\n");
  sim.run_pending();
  ASSERT_TRUE(toc().connecting());
  toc().accept_connect("127.0.0.1");
  sim.run_pending();
  toc().send(server_frame(1, 1, std::string("\0\0\0\x01", 4)));
  sim.run_pending();
  toc().send(server_data("SIGN_ON:TOC1.0") + server_data("NICK:Alice"));
  sim.run_pending();
  toc().send(server_data("CONFIG:m 1\ng Buddies\nb bob\nb carol\n"));
  sim.run_pending();
  toc().send(server_data("UPDATE_BUDDY:bob:T:0:1000:0: O"));
  sim.advance(10000);
  ASSERT_TRUE(gw.signed_on);
  toc().take_sent();
  lines(client);
}

std::vector<std::string> StartedGateway::toc_commands() {
  const std::string bytes = toc().take_sent();
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at + 6 <= bytes.size()) {
    const std::size_t length = static_cast<unsigned char>(bytes[at + 4]) * 256u +
                               static_cast<unsigned char>(bytes[at + 5]);
    std::string data = bytes.substr(at + 6, length);
    if (!data.empty() && data.back() == '\0') data.pop_back();
    out.push_back(std::move(data));
    at += 6 + length;
  }
  return out;
}

std::string server_frame(unsigned type, unsigned seq, std::string_view data) {
  std::string out = "*";
  out += static_cast<char>(type);
  out += u16(seq);
  out += u16(static_cast<unsigned>(data.size()));
  out.append(data);
  return out;
}

std::string server_data(std::string_view message) {
  static unsigned seq = 100;
  return server_frame(2, ++seq, message);
}

std::string notice(std::string_view text) {
  return ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :" + std::string(text);
}
std::string topic(std::string_view text) {
  return ":Gatelink TOPIC #CONTACT_LIST :" + std::string(text);
}
std::string buddy_prefix(std::string_view name) {
  return ":" + std::string(name) + "-AIM!" + std::string(name) + "@aim.toc.gatelink";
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
