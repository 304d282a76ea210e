#include "toc/connection.h"

#include <string>

#include "gateway/gateway.h"
#include "gateway/pumped_wait.h"
#include "irc/output.h"
#include "text/bytes.h"
#include "toc/buddies.h"
#include "toc/events.h"
#include "toc/flap.h"

namespace {

// Any fixed name will do: the TOC server only passes it on to its authorizer.
constexpr std::string_view kAuthorizerHost = "login.oscar.aol.com";
constexpr std::string_view kLanguage = "english";
// Sent exactly so, quotes, backslashes and dollar signs included.
constexpr std::string_view kClientVersion = R"("TAC:\$Revision: 0.17 \$")";
constexpr std::string_view kFlapOn = "FLAPON\r\n\r\n";

std::string peer_host_name(TGateway& gw) {
  return gw.platform->reverse_lookup(gw.toc_socket->peer_address());
}

}  // namespace

void toc_on_connect(TGateway& gw) {
  ++gw.toc_epoch;
  gw.server_buddies.clear();
  gw.config_loaded = false;
  gw.toc_paused = false;
  send_notice(gw, "Connected to: " + peer_host_name(gw));
  gw.toc_buffer.clear();
  gw.flap_seq = gw.platform->random_int(1, 65534);
  toc_send(gw, kFlapOn);
}

void toc_signon_answer(TGateway& gw) {
  toc_send(gw, make_flap_frame(gw, flap::kSignon, gw.login_name));

  // The command carries the password: it is built in one buffer reserved up front (so no
  // reallocation leaves a copy behind), and that buffer and the frame are wiped after use.
  const std::string port = std::to_string(gw.toc_socket->port());
  std::string command;
  command.reserve(64 + kAuthorizerHost.size() + port.size() + gw.login_name.size() +
                  gw.roasted_password.size() + kLanguage.size() + kClientVersion.size());
  command.append("toc_signon ").append(kAuthorizerHost).append(" ").append(port);
  command.append(" ").append(gw.login_name).append(" ").append(gw.roasted_password);
  command.append(" ").append(kLanguage).append(" ").append(kClientVersion);
  command.push_back('\0');
  std::string frame = make_flap_frame(gw, flap::kData, command);
  text::wipe(command);
  toc_send(gw, frame);
  text::wipe(frame);

  text::wipe(gw.roasted_password);
}

void toc_on_sign_on(TGateway& gw) {
  send_notice(gw, "Successfully logged into AIM via TOC, waiting for server buddy list...");
  if (gw.toc_paused) {
    // The server paused us and now resumes: give it a moment, hand it the buddy list again
    // (the one thing the pause dropped that matters), and another moment. Either wait can see
    // the connection end; what follows would then describe a connection that is gone.
    const std::uint32_t epoch = gw.toc_epoch;
    pumped_wait(gw, 1000);
    if (toc_events::ended(gw, epoch)) return;
    send_notice(gw, "Readding server buddies: " + gw.server_buddies);
    gw.toc_paused = false;
    toc_send_command(gw, "toc_add_buddy " + gw.server_buddies);
    pumped_wait(gw, 1000);
    if (toc_events::ended(gw, epoch)) return;
  }
  gw.signed_on = true;
  gw.aim_name.clear();
  gw.toc_paused = false;
  gw.init_done_timer->set_enabled(true);
}

void toc_on_nick(TGateway& gw, const std::string& message) {
  if (!gw.aim_name.empty()) return;
  gw.aim_name = text::copy_from(message, 6);  // after "NICK:"
}

void toc_init_done_fired(TGateway& gw) {
  gw.init_done_timer->set_enabled(false);
  toc_send_command(gw, "toc_init_done");
  send_notice(gw, "Buddylist update complete, welcome to AIM.");
  set_status_topic(gw, "Connected to AIM as " + gw.aim_name);
}

void toc_on_disconnect(TGateway& gw) {
  toc_teardown(gw);
  set_status_topic(gw, "Not connected to AIM");
  send_notice(gw, "Disconnected: " + peer_host_name(gw));
}

void toc_teardown(TGateway& gw) {
  ++gw.toc_epoch;
  gw.signed_on = false;
  gw.toc_buffer.clear();
  // A close by the program reports its disconnect at once: that handling (this teardown
  // again, the topic, the notice) runs to its end before close() returns.
  if (gw.toc_socket->active()) gw.toc_socket->close();
  empty_buddy_table(gw);
}

void toc_on_error(TGateway& gw, int& code) {
  send_notice(gw, "Winsock Error: " + std::to_string(code));
  if ((code == platform::wsa::kConnectionAborted || code == platform::wsa::kConnectionReset) &&
      gw.toc_socket->active())
    gw.toc_socket->close();
  code = 0;
}
