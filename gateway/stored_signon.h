#pragma once
// The stored sign-on of the standalone program on Linux: a section [Account] in GATELINK.INI
// with ScreenName, Password and AutoConnect=1 signs on once the settings are loaded at start,
// as if CONNECT had been typed, and again when the server drops the connection: after 10 s,
// 30 s, 60 s, then every 5 minutes, with a notice in the channel for each try. A wrong
// password, a sign-on elsewhere, DISCONNECT or the user's own CONNECT ends the trying until
// the next start, with a notice that says so. The
// password is read from the file for each try and wiped once roasted. Without the section
// nothing changes. The messenger's plug-in has no such section: this part is built into the
// Linux library only.
#include <cstdint>

struct TGateway;

// Takes part in the start-up tick from here on; the settings' load decides whether there is
// anything to do. The part belongs to the page's form, like the timers.
void attach_stored_signon(TGateway& gw);

namespace stored_signon {

inline constexpr const char* kSection = "Account";
// The wait before each try after a drop; the last one repeats.
inline constexpr std::uint32_t kDelaysMs[] = {10'000, 30'000, 60'000, 300'000};

}  // namespace stored_signon
