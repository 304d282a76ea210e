#pragma once
// A gateway for tests on any backend, made as start-up makes its parts: both connection timers,
// the TOC socket and the IRC listener, with settings applied through the gateway's own
// operation (by default: TOC at localhost:5190, the listener open on 6667, tray alerts on). No
// page, no handler: a test wires the subsystem it exercises (attach_irc_handlers,
// attach_toc_handlers). Tray alerts reach a recording host.
#include <memory>
#include <string>
#include <vector>

#include "gateway/gateway.h"
#include "gateway/settings.h"
#include "platform/platform.h"

class TMyPlugin;

// Every request the plug-in sent to its host, in order.
struct HostRequest {
  std::string request;
  std::string text;  // the alert text of "systraySetAlert"; empty otherwise
};

class RecordingHost {
 public:
  explicit RecordingHost(platform::Platform& platform);
  ~RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  std::vector<HostRequest> requests;
  // The texts of every tray alert raised so far.
  std::vector<std::string> tray_alerts() const;

 private:
  std::unique_ptr<TMyPlugin> plugin_;
};

// What the harness applies: the file's defaults, with host and ports as given.
settings harness_settings(const std::string& toc_host = "localhost", int toc_port = 5190,
                          int irc_port = 6667);

struct GatewayHarness {
  // `platform` outlives the harness.
  explicit GatewayHarness(platform::Platform& platform,
                          const settings& applied = harness_settings());
  ~GatewayHarness();

  TGateway gw;
  std::unique_ptr<RecordingHost> host;
};
