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
#include "toc/encoding.h"

namespace {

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
    const auto auto_connect = settings::parse_int(gw_.platform->ini_read(path, stored_signon::kSection, "AutoConnect", ""));
    screen_name_ = gw_.platform->ini_read(path, stored_signon::kSection, "ScreenName", "");
    if (!auto_connect || *auto_connect != 1 || screen_name_.empty()) return;
    active_ = true;
    // Told of every status after the channel has shown it.
    auto shown = std::move(gw_.toc.callbacks.status_changed);
    gw_.toc.callbacks.status_changed = [this, shown](toc_status status, std::string_view detail) {
      if (shown) shown(status, detail);
      status_changed(status);
    };
    sign_on();
  }

 private:
  void status_changed(toc_status status) {
    if (!active_) return;
    switch (status) {
      case toc_status::connected:
        timer_->set_enabled(false);
        return;
      case toc_status::signed_on:
        tries_ = 0;
        return;
      case toc_status::disconnected:
        disconnected();
        return;
      case toc_status::open_failed:
        return;  // the try that failed armed the next one already
    }
  }

  void disconnected() {
    if (gw_.toc.login_name != one_screen_name(screen_name_).value_or("")) return stop("");  // the user's own CONNECT
    switch (gw_.toc.last_end) {
      case toc_end::by_user:
        return stop("");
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
    send_notice(gw_.irc, "Connection to AIM lost: signing on again in " + std::to_string(delay / 1000) + " s.");
    arm(delay);
  }

  std::uint32_t next_delay() const {
    const std::size_t last = std::size(stored_signon::kDelaysMs) - 1;
    return stored_signon::kDelaysMs[std::min<std::size_t>(tries_, last)];
  }

  void arm(std::uint32_t delay) {
    timer_->set_enabled(false);
    timer_->set_interval(delay);
    timer_->set_enabled(true);
  }

  void stop(const std::string& why) {
    timer_->set_enabled(false);
    active_ = false;
    if (!why.empty()) send_notice(gw_.irc, why);
  }

  void due() {
    timer_->set_enabled(false);
    if (!active_ || gw_.platform->stopping()) return;
    // DISCONNECT typed while waiting for this try.
    if (gw_.toc.last_end == toc_end::by_user) return stop("");
    // Someone else's connection, or one that is still being opened: nothing to do yet.
    if (gw_.toc.toc_socket->active()) return;
    if (gw_.toc.toc_socket->connecting()) return arm(next_delay());
    ++tries_;
    sign_on();
  }

  void sign_on() {
    std::string password = gw_.platform->ini_read(settings::file_path(), stored_signon::kSection, "Password", "");
    if (password.empty()) {
      return stop("No stored password to sign on as " + screen_name_ +
                  " (the settings file must be readable by its owner alone). Type CONNECT to sign on.");
    }
    const bool taken = toc_set_login(gw_.toc, screen_name_, password);
    text::wipe(password);
    if (!taken) return stop("The stored screen name \"" + screen_name_ + "\" is no screen name. Type CONNECT to sign on.");
    send_notice(gw_.irc, tries_ == 0 ? "Signing on as " + screen_name_ + " with the stored account..."
                                     : "Signing on again as " + screen_name_ + " (try " + std::to_string(tries_) + ")...");
    begin_sign_on(gw_.irc, gw_.toc);
    // Should this try not get through, the next follows the schedule.
    arm(next_delay());
  }

  TGateway& gw_;
  platform::Timer* timer_ = nullptr;
  std::string screen_name_;
  bool active_ = false;
  // Tries since the last sign-on that got through (or since the start).
  std::size_t tries_ = 0;
};

}  // namespace

void attach_stored_signon(TGateway& gw) {
  if (!gw.prefs_form || !gw.startup_timer) return;
  auto* part = gw.prefs_form->adopt(std::make_unique<StoredSignon>(gw));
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
