#pragma once
// The one gateway object, made of parts: the TOC connection's, the IRC client's and the
// settings page's, each defined beside the code that works on it, and the components the
// start-up creates. Procedural code takes the gateway or only the part it uses, so a test can
// build a fresh gateway on the sim backend; the library keeps the single process-wide instance.
#include <memory>

#include "gateway/listener_status.h"
#include "irc/irc_state.h"
#include "platform/platform.h"
#include "prefs/page_controls.h"
#include "toc/toc_state.h"

class TPref;

struct TGateway {
  // The backend everything runs on. Not owned.
  platform::Platform* platform = nullptr;

  // --- components; the form owns them (plain pointers here), but for page_bitmap. The TOC
  // socket with its two timers and the IRC listener sit in their parts. ---
  TPref* pref_item = nullptr;  // owned by the plug-in object's items
  platform::Form* prefs_form = nullptr;  // owned by the page object
  platform::Timer* startup_timer = nullptr;
  std::unique_ptr<platform::Bitmap> page_bitmap;  // kept for the whole run

  // --- the parts ---
  toc_state toc;
  irc_state irc;
  page_controls page;
  // What the page's status line says: the last status, or why the listener could not open.
  status_line_state status_line;

  // --- the library's own state ---
  bool starting_up = true;
  // The start-up tick came before "load": the settings are loaded once the host has named
  // their directory.
  bool settings_wait_for_load = false;

  // The parts wired together: what the TOC side reports reaches the IRC client, and every
  // status the client is shown reaches the page's status line and the tray.
  TGateway();
  TGateway(const TGateway&) = delete;
  TGateway& operator=(const TGateway&) = delete;

  // The backend for the gateway and every part.
  void use_platform(platform::Platform& backend);
};
