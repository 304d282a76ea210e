#pragma once
// The settings page: an information box that switches between a Disclaimer and an Information
// view, the "Settings" box with the TOC host, the two ports, "Enable proxy service", the status
// line, "Save" and "Reset", and "Systray Alerts" above it all.
struct TGateway;

// Creates the page's controls on gw.prefs_form in their fixed order, with their geometry,
// texts, options and click handlers, and loads the page's picture into gw.page_bitmap. Both
// check boxes unticked, the fields empty, the information box without text.
void create_page_controls(TGateway& gw);
// Switches between the Disclaimer view (the "Settings" box and "Systray Alerts" shown) and the
// Information view (the information box over the whole page). The first call shows the
// Disclaimer.
void toggle_info_view(TGateway& gw);
