#pragma once
// The library's life: the start-up sequence at load, the one-shot start-up tick that loads the
// settings (and so opens the IRC listener), the "Enable proxy service" switch, and the
// shutdown at unload.
namespace platform {
class Platform;
}
struct TGateway;

// The GUID the plug-in identifies itself with in every request.
inline constexpr const char* kPluginGuid = "71C4B0D2-59AF-4E38-9C15-2A6B7E0F4D93";

// Creates the plug-in object (plugin_instance), its preferences item with the page, the timers
// and both sockets, all closed, and starts the 1 ms start-up timer. Reads no setting, opens no
// socket, sends nothing.
void gateway_startup(TGateway& gw, platform::Platform& platform);
// The page's controls and picture on gw.prefs_form; its buttons and "Enable proxy service"
// run the settings' load and save and the proxy switch below.
void create_page(TGateway& gw);
// The start-up timer's only tick: stops the timer and loads the settings.
void startup_tick(TGateway& gw);
// The click handler of "Enable proxy service": drops the IRC client and the TOC connection,
// then reopens the listener when the box is ticked; a listener that cannot open is shown on
// the page (gateway/listener_status.h). Does nothing while starting up.
void proxy_switch_clicked(TGateway& gw);
// Releases the run-time state and destroys the plug-in object with everything it owns.
// Nothing is sent, no socket handler runs, the settings are not saved.
void gateway_shutdown(TGateway& gw);
