#pragma once
// The settings in GATELINK.INI as a value: the page's five, and Charset, AllowOtherUsers,
// IdleMinutes and Profile. This module alone reads and writes the file. The gateway owns one
// `settings`, its working copy: loading fills it from the file and applies it (host and ports
// to the sockets); saving writes the page's five back as they stand. The page only shows it
// and hands its edits back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/stored_signon.h"

namespace platform {
class Platform;
}
struct TGateway;

struct settings {
  // Each key is the name of the page control that shows the value.
  std::string toc_host;      // "Edit1"
  std::string toc_port;      // "Edit2", as typed: converted to a number only when applied
  std::string irc_port;      // "Edit3", the same
  bool proxy_on = false;     // "Checkbox1", "Enable proxy service"
  bool tray_alerts = false;  // "Checkbox2", "Systray Alerts"
  // What the IRC client's text is in: empty passes bytes as they are, which is right for a
  // client in the system's code page; "UTF-8" converts message text to and from AIM's
  // Windows-1252. Set in the file by hand; the page does not show it, and Save keeps it.
  std::string charset;
  // Who may use the IRC port: by default only programs of the user the gateway runs as.
  // AllowOtherUsers=1 serves any local user; IrcPassword, when set, is asked of every client
  // (PASS before registering) and lets a client of another user in. Set in the file by hand:
  // the page shows neither, and Save keeps both. The password is not kept here: the load
  // hands it straight to the IRC side, the one place that checks it.
  bool allow_other_users = false;
  // Minutes without a typed line before AIM shows the user as idle; 0: never. Set by hand.
  std::uint32_t idle_minutes = kDefaultIdleMinutes;
  // The user's profile (toc_set_info at each sign-on), HTML allowed; empty: none. Set by hand.
  std::string profile;

  static constexpr const char* kFileName = "GATELINK.INI";
  static constexpr const char* kSection = "Settings";
  static constexpr const char* kDefaultTocHost = "localhost";
  static constexpr int kDefaultTocPort = 5190;
  static constexpr int kDefaultLocalPort = 6667;
  static constexpr const char* kCharsetKey = "Charset";
  // Without the key: every IRC client on Linux writes UTF-8; the messenger's own component on
  // Windows writes the ANSI code page, which needs no conversion. An explicit "Charset=" with
  // no value keeps the bytes as they are on either.
#if defined(_WIN32)
  static constexpr const char* kDefaultCharset = "";
#else
  static constexpr const char* kDefaultCharset = "UTF-8";
#endif
  static constexpr const char* kAllowOtherUsersKey = "AllowOtherUsers";
  static constexpr const char* kIrcPasswordKey = "IrcPassword";
  static constexpr const char* kIdleMinutesKey = "IdleMinutes";
  static constexpr int kDefaultIdleMinutes = 10;
  static constexpr const char* kProfileKey = "Profile";
  // Followed by the reason, in the status label, when a save is refused.
  static constexpr const char* kNotSavedPrefix = "Settings not saved: ";

  static bool charset_is_utf8(std::string_view value);
  // The settings directory of the plug-in object followed directly by the file name (the
  // directory ends with its separator already).
  static std::string file_path();
  // A whole decimal integer with an optional sign; nothing for anything else.
  static std::optional<int> parse_int(std::string_view text);

  // Every key the library reads from GATELINK.INI, by section: whether its value is read as a
  // number, and the default that applies when it is not one. The standalone program's look at
  // the file warns of any other key.
  struct known_key {
    const char* section;
    const char* key;
    bool number;
    const char* default_value;  // for a number only
  };
  static constexpr known_key kKnownKeys[] = {
      {kSection, "Edit1", false, nullptr},
      {kSection, "Edit2", true, "5190"},
      {kSection, "Edit3", true, "6667"},
      {kSection, "Checkbox1", true, "1"},
      {kSection, "Checkbox2", true, "1"},
      {kSection, kCharsetKey, false, nullptr},
      {kSection, kAllowOtherUsersKey, true, "0"},
      {kSection, kIrcPasswordKey, false, nullptr},
      {kSection, kIdleMinutesKey, true, "10"},
      {kSection, kProfileKey, false, nullptr},
      // The stored sign-on of the Linux program.
      {stored_signon::kSection, "ScreenName", false, nullptr},
      {stored_signon::kSection, "Password", false, nullptr},
      {stored_signon::kSection, "AutoConnect", true, "0"},
  };

  // What the file at `path` holds; a missing file, key or number gives each value's default.
  static settings read(platform::Platform& platform, const std::string& path);
  // Writes the five values the page shows, in the page's order; Charset is left as the file
  // has it. Each write replaces the file whole or not at all; the first refusal throws
  // std::runtime_error, and the values written before it stay written.
  void write(platform::Platform& platform, const std::string& path) const;
};

// Reads the file and applies it (apply_settings).
void load_settings(TGateway& gw);
// Makes `loaded` the gateway's settings, in this order: "Systray Alerts" and the three texts;
// the host and the two ports to the sockets; the charset; last the proxy switch (set_proxy_enabled),
// whose operation closes or opens the listener when the state changes. A socket that refuses its
// new host ends the apply with the socket layer's error, before the ports and the switch.
void apply_settings(TGateway& gw, const settings& loaded);
// Takes the three texts of `edited` (the page's fields) into the working copy and writes the
// settings as they stand. It applies nothing, but for a listener that could not open: that one
// takes the saved local port and tries again. The switches are not taken: their own
// operations set them as they change. A file that cannot be written is reported on the page's
// status line, and the save stops there.
void save_settings(TGateway& gw, const settings& edited);
void save_settings(TGateway& gw);
// "Enable proxy service": when the state changes, drops the IRC client and the TOC connection,
// then reopens the listener when it is now on; a listener that cannot open is shown on the
// page's status line (gateway/listener_status.h). Only records the state while starting up.
void set_proxy_enabled(TGateway& gw, bool on);
// "Systray Alerts": whether a status topic raises a tray alert from now on.
void set_tray_alerts(TGateway& gw, bool on);
