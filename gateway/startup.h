#pragma once
// The library's life: the start-up sequence at load, the one-shot start-up tick that loads the
// settings (and so opens the IRC listener), the page made at the host's first show, and the
// shutdown at unload.
#include <memory>

namespace platform {
class Platform;
class Form;
}  // namespace platform
struct TGateway;

// The GUID the plug-in identifies itself with in every request.
inline constexpr const char* kPluginGuid = "71C4B0D2-59AF-4E38-9C15-2A6B7E0F4D93";

// Creates the plug-in object (plugin_instance), its preferences item with the page (no form or
// control yet), the timers and both sockets, all closed, and starts the 1 ms start-up timer.
// Reads no setting, opens no socket, sends nothing.
void gateway_startup(TGateway& gw, platform::Platform& platform);
// The connection timers (off, at their intervals) and both sockets, closed and without
// handlers, owned by the gateway.
void create_components(TGateway& gw);
// The page's form with its controls, showing the gateway's settings and status in the
// Disclaimer view; gw.prefs_form and gw.page point into it. Its buttons and switches run the
// settings' operations (gateway/settings.h).
std::unique_ptr<platform::Form> create_page(TGateway& gw);
// The start-up timer's only tick: stops the timer and loads the settings.
void startup_tick(TGateway& gw);
// Releases the run-time state and destroys the plug-in object with everything it owns.
// Nothing is sent, no socket handler runs, the settings are not saved.
void gateway_shutdown(TGateway& gw);
