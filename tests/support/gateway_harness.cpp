#include "tests/support/gateway_harness.h"

#include <cstring>

#include "plugin/host_records.h"
#include "plugin/plugin.h"
#include "gateway/startup.h"

namespace {
RecordingHost* g_recorder = nullptr;

std::int32_t GL_CDECL record_request(const char* /*guid*/, const char* request, void* data) {
  if (!g_recorder || !request) return 0;
  HostRequest entry{request, {}};
  if (std::strcmp(request, "systraySetAlert") == 0 && data) {
    const auto* record = static_cast<const TSystrayAlertRecord*>(data);
    entry.text = record->text ? record->text : "";
  }
  g_recorder->requests.push_back(std::move(entry));
  return 0;
}
}  // namespace

RecordingHost::RecordingHost(platform::Platform& platform) {
  plugin_ = std::make_unique<TMyPlugin>("71C4B0D2-59AF-4E38-9C15-2A6B7E0F4D93", "id1", "0.17",
                                        "id2", "id3", 1, platform);
  plugin_instance = plugin_.get();
  g_recorder = this;
  TLoadRecord load{};
  load.settings_dir = "/tmp/";
  load.host_text = "test host";
  load.callback = &record_request;
  plugin_->HandleEvent("load", &load);
}

RecordingHost::~RecordingHost() {
  plugin_instance = nullptr;
  plugin_.reset();
  g_recorder = nullptr;
}

std::vector<std::string> RecordingHost::tray_alerts() const {
  std::vector<std::string> texts;
  for (const auto& r : requests)
    if (r.request == "systraySetAlert") texts.push_back(r.text);
  return texts;
}

settings harness_settings(const std::string& toc_host, int toc_port, int irc_port) {
  settings s;
  s.toc_host = toc_host;
  s.toc_port = std::to_string(toc_port);
  s.irc_port = std::to_string(irc_port);
  s.proxy_on = true;
  s.tray_alerts = true;
  return s;
}

GatewayHarness::GatewayHarness(platform::Platform& platform, const settings& applied) {
  gw.use_platform(platform);
  host = std::make_unique<RecordingHost>(platform);
  create_components(gw);
  // The start-up sequence is over: the proxy switch acts.
  gw.starting_up = false;
  apply_settings(gw, applied);
}

GatewayHarness::~GatewayHarness() {
  gw.components.destroy_all();
  host.reset();
}
