#pragma once
// The settings page, a view of the gateway's settings: an information box that switches between
// a Disclaimer and an Information view, the "Settings" box with the TOC host, the two ports,
// "Enable proxy service", the status line, "Save" and "Reset", and "Systray Alerts" above it
// all. The fields hold the user's edits until Save hands them back; the two switches hand
// every change back at once.
#include <functional>
#include <memory>
#include <string>

namespace platform {
class Platform;
class Form;
class Bitmap;
}  // namespace platform
struct page_controls;
struct settings;

// What the status line says before the gateway reports any status.
inline constexpr const char* kFirstStatusText = "Make an IRC connection to 127.0.0.1";

// What the page's controls do; each runs guarded on a click.
struct page_actions {
  std::function<void(const settings& edited)> save;  // the fields' texts in edited
  std::function<void()> reset;
  std::function<void(bool on)> proxy_switch;
  std::function<void(bool on)> tray_alerts;
};

// The page's picture, the bitmap resource BITMAP1; an empty bitmap (and a report) when it
// cannot be loaded.
std::unique_ptr<platform::Bitmap> load_page_bitmap(platform::Platform& platform);
// Creates the page's controls on `form` in their fixed order, with their geometry, texts,
// options and click handlers. Both check boxes unticked, the fields empty, the information
// box without text, the status line with `status`.
void create_page_controls(page_controls& page, platform::Platform& platform, platform::Form& form,
                          const std::string& status, page_actions actions);
// What a load shows: "Systray Alerts" and the three fields. Nothing without controls.
void show_loaded_settings(page_controls& page, const settings& values);
void show_proxy_switch(page_controls& page, bool on);
void show_tray_alerts(page_controls& page, bool on);
// Switches between the Disclaimer view (the "Settings" box and "Systray Alerts" shown) and the
// Information view (the information box over the whole page). The first call shows the
// Disclaimer.
void toggle_info_view(page_controls& page);
