#pragma once
// The host's side of the plug-in's requests: what a messenger answers, and the tray alerts
// shown as lines on standard error. The callback has no context argument, so what it learns
// (the registered page, the announced windows) is kept here for the program.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/windows.h"
#include "plugin/callconv.h"

namespace host {

// The host callback handed over with "load".
std::int32_t GL_CDECL host_callback(const char* guid, const char* request, void* data);

struct HostState {
  // Each request as a line "request: NAME ..." on standard error.
  bool trace = false;
  // Tray alerts as lines "tray alert: TEXT" on standard error.
  bool show_alerts = true;
  // The top page's name from the last "prefsInitialize"; empty while none came.
  std::string registered_page;
  // Told of "dialogAdd" and "dialogRemove".
  std::function<void(platform::WindowHandle)> on_dialog_add;
  std::function<void(platform::WindowHandle)> on_dialog_remove;
};

HostState& host_state();

// Text from outside (the server's, the user's, the plug-in's) as printable bytes for one line
// of output: a CR LF in a screen name must not start a line of its own, an ESC must not reach
// the terminal. Control bytes and DEL become \xHH, and so do both bytes of a C1 control in
// UTF-8 (\xc2\x9b); everything else (paths with backslashes,
// text in the ANSI code page) stays as it is. Null reads as empty.
std::string printable(const char* text);

}  // namespace host
