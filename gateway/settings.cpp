#include "gateway/settings.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "gateway/gateway.h"
#include "gateway/listener_status.h"
#include "plugin/plugin.h"
#include "text/bytes.h"

namespace settings {

std::string file_path() {
  const std::string dir = plugin_instance ? plugin_instance->info.settings_dir : std::string();
  return dir + kFileName;
}

std::optional<int> parse_int(std::string_view text) {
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

bool charset_is_utf8(std::string_view value) {
  return text::equal_nocase(value, "UTF-8") || text::equal_nocase(value, "UTF8");
}

}  // namespace settings

namespace {

std::string read_text(TGateway& gw, const std::string& path, const char* key,
                      const std::string& default_value) {
  return gw.platform->ini_read(path, settings::kSection, key, default_value);
}

// Booleans are stored as integers: anything but 0 is true; a missing key or a text that is not
// an integer gives the default.
bool read_bool(TGateway& gw, const std::string& path, const char* key, bool default_value) {
  const auto value = settings::parse_int(read_text(gw, path, key, ""));
  return value ? *value != 0 : default_value;
}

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
  gw.page.Checkbox2->set_checked(read_bool(gw, path, "Checkbox2", true));
  gw.page.Edit1->set_text(read_text(gw, path, "Edit1", settings::kDefaultTocHost));
  gw.page.Edit2->set_text(read_text(gw, path, "Edit2", std::to_string(settings::kDefaultTocPort)));
  gw.page.Edit3->set_text(read_text(gw, path, "Edit3", std::to_string(settings::kDefaultLocalPort)));
  gw.toc.toc_socket->set_host(gw.page.Edit1->text());
  apply_port(*gw.toc.toc_socket, gw.page.Edit2->text(), settings::kDefaultTocPort);
  apply_port(*gw.irc.irc_listener, gw.page.Edit3->text(), settings::kDefaultLocalPort);
  gw.toc.text_in_utf8 = settings::charset_is_utf8(read_text(gw, path, settings::kCharsetKey, settings::kDefaultCharset));
  gw.irc.allow_other_users = read_bool(gw, path, settings::kAllowOtherUsersKey, false);
  text::wipe(gw.irc.irc_password);  // the one it replaces is overwritten, not just freed
  gw.irc.irc_password = read_text(gw, path, settings::kIrcPasswordKey, "");
  const auto idle = settings::parse_int(read_text(gw, path, settings::kIdleMinutesKey, ""));
  gw.toc.idle_after_minutes =
      static_cast<std::uint32_t>(idle && *idle >= 0 ? *idle : settings::kDefaultIdleMinutes);
  gw.toc.profile = read_text(gw, path, settings::kProfileKey, "");
  // Last, so that a listener opened by the switch's handler uses the port applied above.
  gw.page.Checkbox1->set_checked(read_bool(gw, path, "Checkbox1", true));
}

void save_settings(TGateway& gw) {
  const std::string path = settings::file_path();
  auto write = [&](const char* key, const std::string& value) {
    gw.platform->ini_write(path, settings::kSection, key, value);
  };
  try {
    write("Edit1", gw.page.Edit1->text());
    write("Edit2", gw.page.Edit2->text());
    write("Edit3", gw.page.Edit3->text());
    write("Checkbox1", gw.page.Checkbox1->checked() ? "1" : "0");
    write("Checkbox2", gw.page.Checkbox2->checked() ? "1" : "0");
  } catch (const std::runtime_error& error) {
    // The user pressed the button and looks at the page, not at a log: the page says why. Each
    // write replaces the file whole or not at all, and the first refusal ends the save, so the
    // file keeps what it had before the refused value. The label is not a status topic: the
    // channel and the tray are about the connection, not about this file.
    if (gw.page.StatusLabel) gw.page.StatusLabel->set_text(std::string(settings::kNotSavedPrefix) + error.what());
    return;
  }
  // The one thing a save applies: a user who saw the port refused and saved another one
  // expects the listener to try it.
  retry_listener_after_save(gw);
}
