#include "gateway/settings.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "gateway/gateway.h"
#include "gateway/listener_status.h"
#include "platform/platform.h"
#include "plugin/plugin.h"
#include "prefs/page.h"
#include "text/bytes.h"
#include "toc/connection.h"

std::string settings::file_path() {
  const std::string dir = plugin_instance ? plugin_instance->info.settings_dir : std::string();
  return dir + kFileName;
}

std::optional<int> settings::parse_int(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

bool settings::charset_is_utf8(std::string_view value) {
  return text::equal_nocase(value, "UTF-8") || text::equal_nocase(value, "UTF8");
}

settings settings::read(platform::Platform& platform, const std::string& path) {
  auto text = [&](const char* key, const std::string& default_value) {
    return platform.ini().read(path, kSection, key, default_value);
  };
  // Booleans are stored as integers: anything but 0 is true; a missing key or a text that is
  // not an integer gives the default.
  auto boolean = [&](const char* key, bool default_value) {
    const auto value = parse_int(text(key, ""));
    return value ? *value != 0 : default_value;
  };
  settings s;
  s.tray_alerts = boolean("Checkbox2", true);
  s.toc_host = text("Edit1", kDefaultTocHost);
  s.toc_port = text("Edit2", std::to_string(kDefaultTocPort));
  s.irc_port = text("Edit3", std::to_string(kDefaultLocalPort));
  s.charset = text(kCharsetKey, kDefaultCharset);
  s.allow_other_users = boolean(kAllowOtherUsersKey, false);
  const auto idle = parse_int(text(kIdleMinutesKey, ""));
  s.idle_minutes = static_cast<std::uint32_t>(idle && *idle >= 0 ? *idle : kDefaultIdleMinutes);
  s.profile = text(kProfileKey, "");
  s.proxy_on = boolean("Checkbox1", true);
  return s;
}

void settings::write(platform::Platform& platform, const std::string& path) const {
  auto put = [&](const char* key, const std::string& value) {
    platform.ini().write(path, kSection, key, value);
  };
  put("Edit1", toc_host);
  put("Edit2", toc_port);
  put("Edit3", irc_port);
  put("Checkbox1", proxy_on ? "1" : "0");
  put("Checkbox2", tray_alerts ? "1" : "0");
}

namespace {

// The port of the text, or the default when the text is not a number or the socket refuses
// it. A refused default is not caught.
template <class Socket>
void apply_port(Socket& socket, const std::string& text, int default_port) {
  if (const auto port = settings::parse_int(text)) {
    try {
      socket.set_port(*port);
      return;
    } catch (const platform::SocketError&) {
    }
  }
  socket.set_port(default_port);
}

}  // namespace

void load_settings(TGateway& gw) {
  const std::string path = settings::file_path();
  apply_settings(gw, settings::read(*gw.platform, path));
  // The IRC password is kept once, where it is checked, not in the settings: the one it
  // replaces is overwritten, not just freed.
  text::wipe(gw.irc.irc_password);
  gw.irc.irc_password =
      gw.platform->ini().read(path, settings::kSection, settings::kIrcPasswordKey, "");
}

void apply_settings(TGateway& gw, const settings& loaded) {
  const bool proxy_on = gw.config.proxy_on;
  gw.config = loaded;
  // The switch changes last, through its own operation.
  gw.config.proxy_on = proxy_on;
  show_loaded_settings(gw.page, gw.config);
  gw.kept_page.reset();
  gw.toc.toc_socket->set_host(gw.config.toc_host);
  apply_port(*gw.toc.toc_socket, gw.config.toc_port, settings::kDefaultTocPort);
  apply_port(*gw.irc.irc_listener, gw.config.irc_port, settings::kDefaultLocalPort);
  gw.toc.text_in_utf8 = settings::charset_is_utf8(gw.config.charset);
  gw.irc.allow_other_users = gw.config.allow_other_users;
  gw.toc.idle_after_minutes = gw.config.idle_minutes;
  gw.toc.profile = gw.config.profile;
  // Last, so that a listener opened by the switch uses the port applied above.
  set_proxy_enabled(gw, loaded.proxy_on);
}

void save_settings(TGateway& gw, const settings& edited) {
  gw.config.toc_host = edited.toc_host;
  gw.config.toc_port = edited.toc_port;
  gw.config.irc_port = edited.irc_port;
  save_settings(gw);
}

void save_settings(TGateway& gw) {
  try {
    gw.config.write(*gw.platform, settings::file_path());
  } catch (const std::runtime_error& error) {
    // The user pressed the button and looks at the page, not at a log: the page says why. Each
    // write replaces the file whole or not at all, and the first refusal ends the save, so the
    // file keeps what it had before the refused value. This is not a status topic: the channel
    // and the tray are about the connection, not about this file. The line shows it at once,
    // and a page made later shows it too.
    gw.status_line.status = std::string(settings::kNotSavedPrefix) + error.what();
    if (gw.page.StatusLabel) gw.page.StatusLabel->set_text(gw.status_line.status);
    return;
  }
  // The one thing a save applies: a user who saw the port refused and saved another one
  // expects the listener to try it.
  retry_listener_after_save(gw);
}

void set_proxy_enabled(TGateway& gw, bool on) {
  if (gw.config.proxy_on == on) return;
  gw.config.proxy_on = on;
  show_proxy_switch(gw.page, on);
  if (gw.starting_up) return;
  // Closing the listener drops the client without running a handler, so what the TOC
  // teardown below reports goes to the playback buffer for the next client.
  if (gw.irc.irc_listener->is_open()) gw.irc.irc_listener->close();
  gw.toc.last_end = toc_end::by_user;
  toc_close_socket(gw.toc);
  // An abandoned connect reports nothing, so no teardown has taken the password away.
  text::wipe(gw.toc.roasted_password);
  if (gw.config.proxy_on)
    open_irc_listener(gw);
  else
    clear_listener_failure(gw);
}

void set_tray_alerts(TGateway& gw, bool on) {
  gw.config.tray_alerts = on;
  show_tray_alerts(gw.page, on);
}
