#pragma once
// The one gateway object, made of parts: the TOC connection's, the IRC client's and the
// settings page's, each defined beside the code that works on it; the settings it runs with;
// and the components it owns. Procedural code takes the gateway or only the part it uses, so a
// test can build a fresh gateway on any backend; the library keeps the single process-wide
// instance.
#include <memory>
#include <optional>
#include <string>

#include "gateway/listener_status.h"
#include "gateway/settings.h"
#include "irc/irc_state.h"
#include "platform/platform.h"
#include "prefs/page_controls.h"
#include "toc/toc_state.h"

class TPref;

// What the gateway owns: its timers, both sockets and the parts that join later (the stored
// sign-on), destroyed the last made first.
class gateway_components : public platform::Component {
 public:
  void destroy_all() { destroy_owned(); }
};

struct TGateway {
  // The backend everything runs on. Not owned.
  platform::Platform* platform = nullptr;

  // --- the settings: the working copy that the page shows and Save writes ---
  // As fresh controls would show them until the first load: empty, both switches off.
  settings config;
  // What the page's status line says: the last status (or why a save was refused), or why
  // the listener could not open. The page shows it whenever it exists.
  status_line_state status_line;

  // --- components: owned here, but for the page's form (the page object owns it, from the
  // host's first show of the page on) and the preferences item (the plug-in object's). The
  // TOC socket with its two timers and the IRC listener sit in their parts. ---
  gateway_components components;
  TPref* pref_item = nullptr;
  platform::Form* prefs_form = nullptr;  // null until the host first shows the page
  platform::Timer* startup_timer = nullptr;
  std::unique_ptr<platform::Bitmap> page_bitmap;  // kept for the whole run

  // --- the parts ---
  toc_state toc;
  irc_state irc;
  page_controls page;  // every control null while there is no form
  // What the user left on the page when a hide took its controls away (where they last only
  // while shown): the next show brings it back, unless a load showed the file since.
  struct kept_page_view {
    std::string toc_host, toc_port, irc_port;
    bool disclaimer_shown = true;
  };
  std::optional<kept_page_view> kept_page;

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
