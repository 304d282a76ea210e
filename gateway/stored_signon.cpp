#include "gateway/stored_signon.h"

#include <algorithm>
#include <string>

#include "gateway/gateway.h"
#include "gateway/settings.h"
#include "irc/channel_commands.h"
#include "irc/output.h"
#include "plugin/plugin.h"
#include "text/bytes.h"
#include "toc/commands.h"

namespace {

// The stored sign-on's course. It begins idle and, once the settings name an account, is
// connecting (a try under way, until the connection signs on or ends), signed on, or waiting
// to retry (the timer runs); the user's own CONNECT or DISCONNECT, or an ending no retry can
// mend, stops it until the next start. Only the connection's status moves it on: a slow
// connect is a try under way, not a drop (the gateway ends one that takes too long).
enum class stored_state { idle, connecting, signed_on, waiting, stopped };

class StoredSignon final : public platform::Component {
 public:
  explicit StoredSignon(TGateway& gw) : gw_(gw) {
    timer_ = adopt(gw.platform->create_timer());
    timer_->set_enabled(false);
    timer_->on_timer = [this] { due(); };
  }

  // The settings are loaded: the account, if there is one, signs on now.
  void begin() {
    const std::string path = settings::file_path();
    const auto auto_connect = settings::parse_int(
        gw_.platform->ini().read(path, stored_signon::kSection, "AutoConnect", ""));
    screen_name_ = gw_.platform->ini().read(path, stored_signon::kSection, "ScreenName", "");
    if (!auto_connect || *auto_connect != 1 || screen_name_.empty()) return;
    // Told of every status after the channel has shown it.
    auto shown = std::move(gw_.toc.callbacks.status_changed);
    gw_.toc.callbacks.status_changed = [this, shown](toc_status status, std::string_view detail) {
      if (shown) shown(status, detail);
      status_changed(status);
    };
    auto took = std::move(gw_.irc.user_took_the_connection);
    gw_.irc.user_took_the_connection = [this, took] {
      if (took) took();
      user_took_over();
    };
    sign_on();
  }

 private:
  void status_changed(toc_status status) {
    if (state_ != stored_state::connecting && state_ != stored_state::signed_on) return;
    switch (status) {
      case toc_status::connected:
        return;  // the sign-on exchange follows
      case toc_status::signed_on:
        state_ = stored_state::signed_on;
        tries_ = 0;
        return;
      case toc_status::disconnected:
      case toc_status::open_failed:
        ended(status == toc_status::open_failed);
        return;
    }
  }

  void ended(bool never_opened) {
    switch (gw_.toc.last_end) {
      case toc_end::by_user:
        return stop("Signed off: the stored account does not sign on again until the next start.");
      case toc_end::signed_off:
        return stop("This screen name signed on elsewhere: not signing on again.");
      case toc_end::signon_refused:
        // Only "temporarily unavailable" is worth another try; a wrong password is not.
        if (gw_.toc.last_end_code != 981)
          return stop("The sign-on was refused: not signing on again. Type CONNECT to sign on.");
        break;
      default:
        break;
    }
    const std::uint32_t delay = next_delay();
    send_notice(gw_.irc, std::string(never_opened ? "Could not reach the TOC server"
                                                  : "Connection to AIM lost") +
                             ": signing on again in " + std::to_string(delay / 1000) + " s.");
    state_ = stored_state::waiting;
    timer_->set_enabled(false);
    timer_->set_interval(delay);
    timer_->set_enabled(true);
  }

  // The user's CONNECT or DISCONNECT: the connection is the user's until the next start.
  void user_took_over() {
    if (state_ == stored_state::idle || state_ == stored_state::stopped) return;
    stop(
        "The stored account does not sign on again until the next start: the connection is "
        "yours.");
  }

  std::uint32_t next_delay() const {
    const std::size_t last = std::size(stored_signon::kDelaysMs) - 1;
    return stored_signon::kDelaysMs[std::min<std::size_t>(tries_, last)];
  }

  void stop(const std::string& why) {
    timer_->set_enabled(false);
    state_ = stored_state::stopped;
    send_notice(gw_.irc, why);
  }

  void due() {
    timer_->set_enabled(false);
    if (state_ != stored_state::waiting || gw_.platform->stopping()) return;
    ++tries_;
    sign_on();
  }

  void sign_on() {
    std::string password =
        gw_.platform->ini().read(settings::file_path(), stored_signon::kSection, "Password", "");
    if (password.empty()) {
      return stop(
          "No stored password to sign on as " + screen_name_ +
          " (the settings file must be readable by its owner alone). Type CONNECT to sign on.");
    }
    // Someone's connection is up or under way already: this try waits for its end.
    if (gw_.toc.toc_socket->active() || gw_.toc.toc_socket->connecting()) {
      text::wipe(password);
      state_ = stored_state::connecting;
      return;
    }
    const bool taken = toc_set_login(gw_.toc, screen_name_, password);
    text::wipe(password);
    if (!taken)
      return stop("The stored screen name \"" + screen_name_ +
                  "\" is no screen name. Type CONNECT to sign on.");
    send_notice(gw_.irc, tries_ == 0
                             ? "Signing on as " + screen_name_ + " with the stored account..."
                             : "Signing on again as " + screen_name_ + " (try " +
                                   std::to_string(tries_) + ")...");
    state_ = stored_state::connecting;
    begin_sign_on(gw_.irc, gw_.toc);
  }

  TGateway& gw_;
  platform::Timer* timer_ = nullptr;
  std::string screen_name_;
  stored_state state_ = stored_state::idle;
  // Tries since the last sign-on that got through (or since the start).
  std::size_t tries_ = 0;
};

}  // namespace

void attach_stored_signon(TGateway& gw) {
  if (!gw.startup_timer) return;
  auto* part = gw.components.adopt(std::make_unique<StoredSignon>(gw));
  // After the tick that loaded the settings: a tick that came before "load" loaded nothing,
  // and the one that follows "load" does.
  auto tick = std::move(gw.startup_timer->on_timer);
  TGateway* g = &gw;
  bool begun = false;
  gw.startup_timer->on_timer = [g, part, tick, begun]() mutable {
    if (tick) tick();
    if (begun || !plugin_instance || !plugin_instance->loaded || g->settings_wait_for_load) return;
    begun = true;
    part->begin();
  };
}
