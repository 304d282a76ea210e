#include "tests/support/gateway_harness.h"

#include <cstring>

#include "plugin/host_records.h"
#include "plugin/plugin.h"
#include "tests/support/connection_timers.h"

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

GatewayHarness::GatewayHarness() {
  gw.use_platform(sim);
  host = std::make_unique<RecordingHost>(sim);
  form = sim.create_form();
  test_support::adopt_connection_timers(gw, sim, *form);
  gw.page.StatusLabel = form->adopt(sim.create_label());
  gw.page.StatusLabel->set_text("Make an IRC connection to 127.0.0.1");
  gw.page.Checkbox2 = form->adopt(sim.create_check_box());
  gw.page.Checkbox2->set_checked(true);
  gw.toc.toc_socket = form->adopt(sim.create_client_socket());
  gw.toc.toc_socket->set_host("localhost");
  gw.toc.toc_socket->set_port(5190);
  gw.irc.irc_listener = form->adopt(sim.create_listen_socket());
  gw.irc.irc_listener->set_port(6667);
  gw.irc.irc_listener->open();
}

GatewayHarness::~GatewayHarness() {
  form.reset();
  host.reset();
}

platform::sim::ConnectionPeer& GatewayHarness::connect_client(const std::string& address) {
  auto& client = irc().connect_client(address);
  sim.run_pending();
  return client;
}
