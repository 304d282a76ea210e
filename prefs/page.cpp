#include "prefs/page.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "gateway/settings.h"
#include "platform/platform.h"
#include "prefs/bitmap1.h"
#include "prefs/page_controls.h"
#include "prefs/page_texts.h"

namespace {

constexpr std::uint32_t kLinkBlue = 0x00FF0000;  // 0x00BBGGRR
constexpr const char* kMoreText = "...more";
constexpr const char* kBackText = "...back";

// The headless controls run their click handlers directly: the handler itself is the place
// where nothing may escape.
std::function<void()> guarded_click(platform::Platform& platform, std::function<void()> action) {
  platform::Platform* p = &platform;
  return [p, action = std::move(action)] { p->guarded(action); };
}

template <class T>
T* add(platform::Control& parent, std::unique_ptr<T> control) {
  T* raw = parent.adopt(std::move(control));
  raw->set_parent(&parent);
  return raw;
}

// A caption beside a field: sized to its text.
platform::Label* add_caption(platform::Platform& p, platform::Control& parent, int left, int top,
                             int width, int height, const char* caption) {
  auto* label = add(parent, p.page_ui().create_label());
  label->set_word_wrap(false);
  label->set_bounds(left, top, width, height);
  label->set_text(caption);
  return label;
}

platform::Button* add_button(platform::Platform& p, platform::Control& parent, int left,
                             const char* caption, std::function<void()> action) {
  auto* button = add(parent, p.page_ui().create_button());
  button->set_bounds(left, 71, 70, 22);
  button->set_text(caption);
  button->on_click = guarded_click(p, std::move(action));
  return button;
}

platform::Edit* add_edit(platform::Platform& p, platform::Control& parent, int left, int top,
                         int width) {
  auto* edit = add(parent, p.page_ui().create_edit());
  edit->set_bounds(left, top, width, 20);
  return edit;
}

}  // namespace

std::unique_ptr<platform::Bitmap> load_page_bitmap(platform::Platform& p) {
  auto bitmap = p.load_bitmap("BITMAP1", find_bitmap_resource("BITMAP1"));
  if (!bitmap) {
    p.report_error("the page's picture BITMAP1 could not be loaded");
    bitmap = std::make_unique<platform::Bitmap>();
  }
  return bitmap;
}

void create_page_controls(page_controls& page, platform::Platform& p, platform::Form& form,
                          const std::string& status, page_actions actions) {
  page_controls* controls = &page;
  page.InfoGroupBox = add(form, p.page_ui().create_group_box());
  page.InfoGroupBox->set_bounds(11, 12, 363, 280);

  // Word wrap and alignment before the bounds: the height then follows the wrapped text
  // within the label's width.
  page.InfoLabel = add(*page.InfoGroupBox, p.page_ui().create_label());
  page.InfoLabel->set_alignment(platform::Alignment::center);
  page.InfoLabel->set_word_wrap(true);
  page.InfoLabel->set_bounds(15, 15, 330, 249);

  page.SettingsGroupBox = add(form, p.page_ui().create_group_box());
  page.SettingsGroupBox->set_bounds(11, 296, 363, 100);
  page.SettingsGroupBox->set_text("Settings");
  auto& settings_box = *page.SettingsGroupBox;

  page.HostLabel = add_caption(p, settings_box, 15, 44, 200, 30, "TOC hostname:");
  page.TocPortLabel = add_caption(p, settings_box, 15, 74, 200, 20, "TOC port:");
  page.LocalPortLabel = add_caption(p, settings_box, 199, 44, 71, 30, "Local port:");

  // Right-aligned before the bounds, so that sizing to every later text keeps the right edge
  // at 147 + 200.
  page.StatusLabel = add(settings_box, p.page_ui().create_label());
  page.StatusLabel->set_alignment(platform::Alignment::right);
  page.StatusLabel->set_word_wrap(false);
  page.StatusLabel->set_bounds(147, 19, 200, 20);
  page.StatusLabel->set_text(status);

  page.MoreLabel = add(*page.InfoGroupBox, p.page_ui().create_label());
  page.MoreLabel->set_auto_size(false);
  page.MoreLabel->set_alignment(platform::Alignment::right);
  page.MoreLabel->set_word_wrap(false);
  // Fixed in size, as wide as the longer of its two texts takes in the real font and a margin;
  // its right edge stays at 320 + 34.
  const int link_width =
      std::max(page.MoreLabel->text_width(kMoreText), page.MoreLabel->text_width(kBackText)) +
      platform::kCaptionMargin;
  page.MoreLabel->set_bounds(320 + 34 - link_width, 260, link_width, 12);
  page.MoreLabel->set_font_color(kLinkBlue);
  page.MoreLabel->set_cursor(platform::Cursor::hand);
  page.MoreLabel->on_click = guarded_click(p, [controls] { toggle_info_view(*controls); });

  page.SaveButton =
      add_button(p, settings_box, 277, "Save", [controls, save = std::move(actions.save)] {
        settings edited;
        edited.toc_host = controls->Edit1->text();
        edited.toc_port = controls->Edit2->text();
        edited.irc_port = controls->Edit3->text();
        edited.proxy_on = controls->Checkbox1->checked();
        edited.tray_alerts = controls->Checkbox2->checked();
        if (save) save(edited);
      });
  page.ResetButton = add_button(p, settings_box, 198, "Reset", [reset = std::move(actions.reset)] {
    if (reset) reset();
  });

  page.Edit3 = add_edit(p, settings_box, 258, 42, 90);
  page.Edit2 = add_edit(p, settings_box, 95, 71, 94);
  page.Edit1 = add_edit(p, settings_box, 95, 42, 94);

  page.Checkbox2 = add(form, p.page_ui().create_check_box());
  page.Checkbox2->set_left(289);
  page.Checkbox2->set_top(0);
  page.Checkbox2->set_width(85);
  page.Checkbox2->set_text("Systray Alerts");
  page.Checkbox2->set_caption_left(true);
  page.Checkbox2->set_tab_stop(false);
  // As wide as the caption takes in the font it is drawn with; the right edge stays at 289 + 85.
  page.Checkbox2->set_auto_size(true);
  page.Checkbox2->on_click = guarded_click(p, [controls, changed = std::move(actions.tray_alerts)] {
    if (changed) changed(controls->Checkbox2->checked());
  });

  page.Checkbox1 = add(settings_box, p.page_ui().create_check_box());
  page.Checkbox1->set_left(15);
  page.Checkbox1->set_top(18);
  page.Checkbox1->set_width(120);
  page.Checkbox1->set_text("Enable proxy service");
  page.Checkbox1->set_auto_size(true);
  page.Checkbox1->on_click =
      guarded_click(p, [controls, changed = std::move(actions.proxy_switch)] {
        if (changed) changed(controls->Checkbox1->checked());
      });
}

void show_loaded_settings(page_controls& page, const settings& values) {
  if (!page.Edit1) return;
  page.Checkbox2->set_checked(values.tray_alerts);
  page.Edit1->set_text(values.toc_host);
  page.Edit2->set_text(values.toc_port);
  page.Edit3->set_text(values.irc_port);
}

void show_proxy_switch(page_controls& page, bool on) {
  if (page.Checkbox1) page.Checkbox1->set_checked(on);
}

void show_tray_alerts(page_controls& page, bool on) {
  if (page.Checkbox2) page.Checkbox2->set_checked(on);
}

void toggle_info_view(page_controls& page) {
  page.disclaimer_shown = !page.disclaimer_shown;
  if (page.disclaimer_shown) {
    page.Checkbox2->show();
    page.InfoGroupBox->set_height(280);
    page.InfoGroupBox->set_text("Disclaimer");
    page.InfoLabel->set_top(15);
    page.InfoLabel->set_text(page_texts::disclaimer());
    page.MoreLabel->set_top(260);
    page.MoreLabel->set_text(kMoreText);
    page.SettingsGroupBox->show();
  } else {
    page.Checkbox2->hide();
    page.SettingsGroupBox->hide();
    page.InfoGroupBox->set_text("Information");
    page.InfoGroupBox->set_height(384);
    page.InfoLabel->set_top(13);
    page.InfoLabel->set_text(page_texts::information());
    page.MoreLabel->set_top(367);
    page.MoreLabel->set_text(kBackText);
  }
}
