#pragma once
// A gateway on the sim backend for unit tests: the form with both connection timers, the TOC
// socket, the IRC listener (open on 6667) and the two page controls the output path reads
// (StatusLabel, Checkbox2 ticked). No handler is attached: a test wires the subsystem it
// exercises (attach_irc_handlers, attach_toc_handlers). Tray alerts reach a recording host.
#include <memory>
#include <string>
#include <vector>

#include "gateway/gateway.h"
#include "platform/sim/sim_platform.h"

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

struct GatewayHarness {
  GatewayHarness();
  ~GatewayHarness();

  platform::sim::SimPlatform sim;  // first: outlives every component
  TGateway gw;
  std::unique_ptr<platform::Form> form;  // owns the timers, sockets and controls
  std::unique_ptr<RecordingHost> host;

  platform::sim::ListenerPeer& irc() { return sim.peer(*gw.irc.irc_listener); }
  platform::sim::ClientSocketPeer& toc() { return sim.peer(*gw.toc.toc_socket); }
  // A local IRC client connected and accepted (the accept event delivered).
  platform::sim::ConnectionPeer& connect_client(const std::string& address = "127.0.0.1");
  // The lines the gateway has kept for an absent client.
  // The kept lines, without their times.
  std::vector<std::string> playback() const {
    std::vector<std::string> lines;
    for (const auto& entry : gw.irc.playback) lines.push_back(entry.line);
    return lines;
  }
};
