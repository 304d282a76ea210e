#pragma once
// The settings page: an information box that switches between a Disclaimer and an Information
// view, the "Settings" box with the TOC host, the two ports, "Enable proxy service", the status
// line, "Save" and "Reset", and "Systray Alerts" above it all.
#include <functional>
#include <memory>

namespace platform {
class Platform;
class Form;
class Bitmap;
}  // namespace platform
struct page_controls;

// What the status line says before the gateway reports any status.
inline constexpr const char* kFirstStatusText = "Make an IRC connection to 127.0.0.1";

// What the page's buttons and "Enable proxy service" do; each runs guarded on a click.
struct page_actions {
  std::function<void()> save;
  std::function<void()> reset;
  std::function<void()> proxy_switch;
};

// Creates the page's controls on `form` in their fixed order, with their geometry, texts,
// options and click handlers, and returns the page's picture. Both check boxes unticked, the
// fields empty, the information box without text.
std::unique_ptr<platform::Bitmap> create_page_controls(page_controls& page,
                                                       platform::Platform& platform,
                                                       platform::Form& form,
                                                       page_actions actions);
// Switches between the Disclaimer view (the "Settings" box and "Systray Alerts" shown) and the
// Information view (the information box over the whole page). The first call shows the
// Disclaimer.
void toggle_info_view(page_controls& page);
