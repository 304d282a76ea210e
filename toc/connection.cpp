#include "toc/connection.h"

#include <string>

#include "gatelink_version.h"
#include "platform/pumped_wait.h"
#include "platform/socket_errors.h"
#include "text/bytes.h"
#include "toc/buddies.h"
#include "toc/commands.h"
#include "toc/events.h"
#include "toc/flap.h"
#include "toc/idle.h"
#include "toc/pacing.h"
#include "toc/rooms.h"
#include "toc/saved_list.h"
#include "toc/toc_state.h"

namespace {

// Any fixed name will do: the TOC server only passes it on to its authorizer.
constexpr std::string_view kAuthorizerHost = "login.oscar.aol.com";
constexpr std::string_view kLanguage = "english";
// Sent exactly so, quotes, backslashes and dollar signs included.
constexpr std::string_view kClientVersion = R"("TAC:\$Revision: )" GATELINK_VERSION R"( \$")";
constexpr std::string_view kFlapOn = "FLAPON\r\n\r\n";

// How long the connect event may wait for the reverse lookup begun with the connect. The wait
// blocks the thread and runs nothing, so that no other event lands between the connect and its
// notice; a name server that drops the query costs this much, once.
constexpr std::uint32_t kPeerNameWaitMs = 250;

// The peer by name when the lookup has come back with one by `wait_ms` from now, else by its
// dotted address.
std::string peer_host_name(toc_state& toc, std::uint32_t wait_ms) {
  std::string name = toc.toc_socket->peer_name(wait_ms);
  return name.empty() ? toc.toc_socket->peer_address() : name;
}

}  // namespace

void toc_on_connect(toc_state& toc) {
  ++toc.toc_epoch;
  toc.last_end = toc_end::none;
  toc.last_end_code = 0;
  toc.server_buddies.clear();
  toc.config_loaded = false;
  toc.saved_config_known = false;
  toc.toc_paused = false;
  toc_events::report(toc.callbacks.status_changed, toc_status::connected,
                     peer_host_name(toc, kPeerNameWaitMs));
  toc.toc_buffer.clear();
  toc.flap_seq = toc.platform->random_int(1, 65534);
  if (toc.platform->traffic_watched()) toc.platform->watch_toc_frame(false, 0, 0, "FLAPON");
  toc_send(toc, kFlapOn);
}

void toc_signon_answer(toc_state& toc) {
  // The command carries the password: it is built in one buffer reserved up front (so no
  // reallocation leaves a copy behind), and that buffer and the frame are wiped after use.
  const std::string port = std::to_string(toc.toc_socket->port());
  std::string command;
  command.reserve(64 + kAuthorizerHost.size() + port.size() + toc.login_name.size() +
                  toc.roasted_password.size() + kLanguage.size() + kClientVersion.size());
  command.append("toc_signon ").append(kAuthorizerHost).append(" ").append(port);
  command.append(" ").append(toc.login_name).append(" ").append(toc.roasted_password);
  command.append(" ").append(kLanguage).append(" ").append(kClientVersion);
  command.push_back('\0');
  if (command.size() > kMaxTocCommand) {
    // The server would drop the connection for it; no sign-on can come of this name and
    // password, so the connection ends here, and says why.
    text::wipe(command);
    text::wipe(toc.roasted_password);
    toc_events::notice(toc,
                       "Not signed on: the screen name and password make a sign-on longer "
                       "than the TOC server takes.");
    toc.last_end = toc_end::signon_refused;  // the same name and password would fail again
    toc_close_socket(toc);
    return;
  }

  toc.platform->watch_signing_on(toc.login_shown.empty() ? toc.login_name : toc.login_shown);
  toc_send_frame(toc, flap::kSignon, toc.login_name, toc.login_name);
  // The log reads the command with its password as any other secret: ***.
  std::string shown = "toc_signon ";
  shown.append(kAuthorizerHost).append(" ").append(port).append(" ").append(toc.login_name);
  shown.append(" *** ").append(kLanguage).append(" ").append(kClientVersion);
  toc_send_frame(toc, flap::kData, command, shown);
  text::wipe(command);

  text::wipe(toc.roasted_password);
}

void toc_on_sign_on(toc_state& toc) {
  if (toc.signon_timer) toc.signon_timer->set_enabled(false);
  toc_events::notice(toc, "Successfully logged into AIM via TOC, waiting for server buddy list...");
  if (toc.toc_paused) {
    // The server paused us and now resumes: give it a moment, hand it the buddy list again
    // (the one thing the pause dropped that matters), and another moment. Either wait can see
    // the connection end; what follows would then describe a connection that is gone.
    const std::uint32_t epoch = toc.toc_epoch;
    pumped_wait(*toc.platform, 1000);
    if (toc_events::ended(toc, epoch)) return;
    toc_events::notice(toc, "Readding server buddies: " + toc.server_buddies);
    toc.toc_paused = false;
    add_buddies(toc, toc.server_buddies);
    apply_saved_permissions(toc);
    pumped_wait(*toc.platform, 1000);
    if (toc_events::ended(toc, epoch)) return;
  }
  toc.signed_on = true;
  toc.aim_name.clear();
  toc.toc_paused = false;
  toc.init_done_timer->set_enabled(true);
  idle_signed_on(toc);
}

void toc_on_nick(toc_state& toc, const std::string& message) {
  if (!toc.aim_name.empty()) return;
  toc.aim_name = text::copy_from(message, 6);  // after "NICK:"
}

void toc_init_done_fired(toc_state& toc) {
  toc.init_done_timer->set_enabled(false);
  send_profile(toc);
  toc_send_command(toc, "toc_init_done");
  toc_events::notice(toc, "Buddylist update complete, welcome to AIM.");
  toc_events::report(toc.callbacks.status_changed, toc_status::signed_on, toc.aim_name);
  rejoin_rooms(toc);
}

void toc_close_socket(toc_state& toc) {
  if (!toc.toc_socket->active() && !toc.toc_socket->connecting()) return;
  // Restored however close() is left: a handler it runs may throw.
  struct closing_scope {
    bool& flag;
    bool was;
    ~closing_scope() { flag = was; }
  } scope{toc.toc_closing, toc.toc_closing};
  toc.toc_closing = true;
  toc.toc_socket->close();
}

void toc_on_disconnect(toc_state& toc) {
  // Whatever closed it from this side said why first; otherwise the server did.
  if (toc.last_end == toc_end::none) toc.last_end = toc_end::dropped;
  // The server ended the connection and said nothing of why: at least say who ended it.
  if (!toc.toc_closing) toc_events::notice(toc, kServerClosedNotice);
  toc_teardown(toc);
  // The lookup had its wait at the connect; a name that came later is taken, none is waited for.
  toc_events::report(toc.callbacks.status_changed, toc_status::disconnected,
                     peer_host_name(toc, 0));
}

void toc_signon_timed_out(toc_state& toc) {
  toc.signon_timer->set_enabled(false);
  if (toc.signed_on) return;
  const bool active = toc.toc_socket->active();
  if (!active && !toc.toc_socket->connecting()) return;
  toc_events::notice(toc, kSignOnTimeoutNotice);
  toc.last_end = toc_end::timed_out;
  // An active socket ends through its disconnect handling, topic and all; an open still under
  // way is abandoned without one, so the status is told here.
  toc_close_socket(toc);
  if (active) return;
  toc_teardown(toc);
  text::wipe(toc.roasted_password);
  toc_events::report(toc.callbacks.status_changed, toc_status::open_failed, "");
}

void toc_teardown(toc_state& toc) {
  ++toc.toc_epoch;
  toc.signed_on = false;
  toc.saved_config_known = false;
  toc.warned_key.clear();  // an answer would come on this connection or not at all
  if (toc.signon_timer && !toc.toc_socket->connecting()) toc.signon_timer->set_enabled(false);
  // What the user typed and the connection never carried: said once, counted in lines.
  if (const std::size_t unsent = toc_pacing_drop(toc); unsent > 0)
    toc_events::notice(toc, "Not sent: " + std::to_string(unsent) +
                                (unsent == 1 ? " message was" : " messages were") +
                                " still waiting when the connection ended.");
  // Due 7 s after SIGN_ON, it would announce a connection that is gone.
  toc.init_done_timer->set_enabled(false);
  idle_signed_off(toc);
  toc.toc_buffer.clear();
  // A close by the program reports its disconnect at once: that handling (this teardown
  // again, the topic, the notice) runs to its end before close() returns.
  if (toc.toc_socket->active()) toc_close_socket(toc);
  empty_room_table(toc);
  empty_buddy_table(toc);
  // The password is not needed any more, unless a connect still under way will sign on with
  // it (a DISCONNECT typed while the socket opens does not stop the opening).
  if (!toc.toc_socket->connecting()) text::wipe(toc.roasted_password);
}

void toc_on_error(toc_state& toc, int& code) {
  // Neither open nor being opened: the error ends an open that failed.
  const bool open_failed = !toc.toc_socket->active() && !toc.toc_socket->connecting();
  const platform::ErrorTerms& terms = toc.platform->error_terms();
  std::string shown = "Winsock Error: " + std::to_string(terms.winsock_number(code));
  if (const std::string_view meaning = terms.text(code); !meaning.empty())
    shown.append(" (").append(meaning).append(")");
  toc_events::notice(toc, shown);
  if ((terms.means(code, platform::socket_condition::connection_aborted) ||
       terms.means(code, platform::socket_condition::connection_reset)) &&
      toc.toc_socket->active()) {
    toc.last_end = toc_end::dropped;
    toc_close_socket(toc);
  } else if (open_failed) {
    toc.last_end = toc_end::connect_failed;
  }
  // A connect that failed (refused, no such host) leaves nothing to sign on: the password
  // goes with it.
  if (!toc.toc_socket->active() && !toc.toc_socket->connecting()) text::wipe(toc.roasted_password);
  code = 0;
  if (open_failed && toc.signon_timer) toc.signon_timer->set_enabled(false);
  if (open_failed) toc_events::report(toc.callbacks.status_changed, toc_status::open_failed, "");
}
