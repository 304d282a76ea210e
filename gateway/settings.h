#pragma once
// The settings in GATELINK.INI: the page's five, and Charset, IdleMinutes and Profile. The
// page's fields and check boxes are the working copy: loading fills them from the file and
// applies host and ports to the sockets; saving writes them back as they stand.
#include <optional>
#include <string>
#include <string_view>

#include "gateway/stored_signon.h"

struct TGateway;

namespace settings {
inline constexpr const char* kFileName = "GATELINK.INI";
inline constexpr const char* kSection = "Settings";
inline constexpr const char* kDefaultTocHost = "localhost";
inline constexpr int kDefaultTocPort = 5190;
inline constexpr int kDefaultLocalPort = 6667;
// Followed by the reason, in the status label, when a save is refused.
inline constexpr const char* kNotSavedPrefix = "Settings not saved: ";

// What the IRC client's text is in: empty passes bytes as they are, which is right for a
// client in the system's code page; "UTF-8" converts message text to and from
// AIM's Windows-1252. Set in the file by hand; the page does not show it, and Save keeps it.
inline constexpr const char* kCharsetKey = "Charset";
// Without the key: every IRC client on Linux writes UTF-8; the messenger's own component on
// Windows writes the ANSI code page, which needs no conversion. An explicit "Charset=" with no
// value keeps the bytes as they are on either.
#if defined(_WIN32)
inline constexpr const char* kDefaultCharset = "";
#else
inline constexpr const char* kDefaultCharset = "UTF-8";
#endif
bool charset_is_utf8(std::string_view value);

// Who may use the IRC port: by default only programs of the user the gateway runs as.
// AllowOtherUsers=1 serves any local user; IrcPassword, when set, is asked of every client
// (PASS before registering) and lets a client of another user in. Set in the file by hand:
// the page shows neither, and Save keeps both.
inline constexpr const char* kAllowOtherUsersKey = "AllowOtherUsers";
inline constexpr const char* kIrcPasswordKey = "IrcPassword";

// Minutes without a typed line before AIM shows the user as idle; 0: never. Set by hand.
inline constexpr const char* kIdleMinutesKey = "IdleMinutes";
inline constexpr int kDefaultIdleMinutes = 10;
// The user's profile (toc_set_info at each sign-on), HTML allowed; empty: none. Set by hand.
inline constexpr const char* kProfileKey = "Profile";

// Every key the library reads from GATELINK.INI, by section: whether its value is read as a
// number, and the default that applies when it is not one. The standalone program's look at
// the file warns of any other key.
struct known_key {
  const char* section;
  const char* key;
  bool number;
  const char* default_value;  // for a number only
};
inline constexpr known_key kKnownKeys[] = {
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

// The settings directory of the plug-in object followed directly by the file name (the
// directory ends with its separator already).
std::string file_path();
// A whole decimal integer with an optional sign; nothing for anything else.
std::optional<int> parse_int(std::string_view text);
}  // namespace settings

// Fills the page from the file and applies what it read; the last step sets "Enable proxy
// service", whose click handler opens or closes the listener when the state changes. A socket
// that refuses its new host ends the load with the socket layer's error.
void load_settings(TGateway& gw);
// Writes the three fields and the two switches as they stand. It applies nothing, but for a
// listener that could not open: that one takes the saved local port and tries again. A file
// that cannot be written is reported in the status label, and the save stops there.
void save_settings(TGateway& gw);
