#include "prefs/page.h"

#include <functional>
#include <memory>
#include <utility>

#include "gateway/gateway.h"
#include "gateway/settings.h"
#include "gateway/startup.h"
#include "prefs/bitmap1.h"
#include "prefs/page_texts.h"

namespace {

constexpr std::uint32_t kLinkBlue = 0x00FF0000;  // 0x00BBGGRR

// The headless controls run their click handlers directly: the handler itself is the place
// where nothing may escape.
std::function<void()> guarded_click(TGateway& gw, void (*handler)(TGateway&)) {
  TGateway* g = &gw;
  return [g, handler] { g->platform->guarded([g, handler] { handler(*g); }); };
}

template <class T>
T* add(platform::Control& parent, std::unique_ptr<T> control) {
  T* raw = parent.adopt(std::move(control));
  raw->set_parent(&parent);
  return raw;
}

// A caption beside a field: sized to its text.
platform::Label* add_caption(TGateway& gw, platform::Control& parent, int left, int top,
                             int width, int height, const char* caption) {
  auto* label = add(parent, gw.platform->create_label());
  label->set_word_wrap(false);
  label->set_bounds(left, top, width, height);
  label->set_text(caption);
  return label;
}

platform::Button* add_button(TGateway& gw, platform::Control& parent, int left, const char* caption,
                             void (*handler)(TGateway&)) {
  auto* button = add(parent, gw.platform->create_button());
  button->set_bounds(left, 71, 70, 22);
  button->set_text(caption);
  button->on_click = guarded_click(gw, handler);
  return button;
}

platform::Edit* add_edit(TGateway& gw, platform::Control& parent, int left, int top, int width) {
  auto* edit = add(parent, gw.platform->create_edit());
  edit->set_bounds(left, top, width, 20);
  return edit;
}

}  // namespace

void create_page_controls(TGateway& gw) {
  auto& p = *gw.platform;
  auto& form = *gw.prefs_form;

  gw.InfoGroupBox = add(form, p.create_group_box());
  gw.InfoGroupBox->set_bounds(11, 12, 363, 280);

  gw.page_bitmap = p.load_bitmap("BITMAP1", find_bitmap_resource("BITMAP1"));
  if (!gw.page_bitmap) {
    p.report_error("the page's picture BITMAP1 could not be loaded");
    gw.page_bitmap = std::make_unique<platform::Bitmap>();
  }

  // Word wrap and alignment before the bounds: the height then follows the wrapped text
  // within the label's width.
  gw.InfoLabel = add(*gw.InfoGroupBox, p.create_label());
  gw.InfoLabel->set_alignment(platform::Alignment::center);
  gw.InfoLabel->set_word_wrap(true);
  gw.InfoLabel->set_bounds(15, 15, 330, 249);

  gw.SettingsGroupBox = add(form, p.create_group_box());
  gw.SettingsGroupBox->set_bounds(11, 296, 363, 100);
  gw.SettingsGroupBox->set_text("Settings");
  auto& settings_box = *gw.SettingsGroupBox;

  gw.HostLabel = add_caption(gw, settings_box, 15, 44, 200, 30, "TOC hostname:");
  gw.TocPortLabel = add_caption(gw, settings_box, 15, 74, 200, 20, "TOC port:");
  gw.LocalPortLabel = add_caption(gw, settings_box, 199, 44, 71, 30, "Local port:");

  // Right-aligned before the bounds, so that sizing to every later text keeps the right edge
  // at 147 + 200.
  gw.StatusLabel = add(settings_box, p.create_label());
  gw.StatusLabel->set_alignment(platform::Alignment::right);
  gw.StatusLabel->set_word_wrap(false);
  gw.StatusLabel->set_bounds(147, 19, 200, 20);
  gw.StatusLabel->set_text("Make an IRC connection to 127.0.0.1");

  gw.MoreLabel = add(*gw.InfoGroupBox, p.create_label());
  gw.MoreLabel->set_auto_size(false);
  gw.MoreLabel->set_alignment(platform::Alignment::right);
  gw.MoreLabel->set_word_wrap(false);
  gw.MoreLabel->set_bounds(320, 260, 34, 12);
  gw.MoreLabel->set_font_color(kLinkBlue);
  gw.MoreLabel->set_cursor(platform::Cursor::hand);
  gw.MoreLabel->on_click = guarded_click(gw, toggle_info_view);

  gw.SaveButton = add_button(gw, settings_box, 277, "Save", save_settings);
  gw.ResetButton = add_button(gw, settings_box, 198, "Reset", load_settings);

  gw.Edit3 = add_edit(gw, settings_box, 258, 42, 90);
  gw.Edit2 = add_edit(gw, settings_box, 95, 71, 94);
  gw.Edit1 = add_edit(gw, settings_box, 95, 42, 94);

  gw.Checkbox2 = add(form, p.create_check_box());
  gw.Checkbox2->set_left(289);
  gw.Checkbox2->set_top(0);
  gw.Checkbox2->set_width(85);
  gw.Checkbox2->set_text("Systray Alerts");
  gw.Checkbox2->set_caption_left(true);
  gw.Checkbox2->set_tab_stop(false);

  gw.Checkbox1 = add(settings_box, p.create_check_box());
  gw.Checkbox1->set_left(15);
  gw.Checkbox1->set_top(18);
  gw.Checkbox1->set_width(120);
  gw.Checkbox1->set_text("Enable proxy service");
  gw.Checkbox1->on_click = guarded_click(gw, proxy_switch_clicked);
}

void toggle_info_view(TGateway& gw) {
  gw.disclaimer_shown = !gw.disclaimer_shown;
  if (gw.disclaimer_shown) {
    gw.Checkbox2->show();
    gw.InfoGroupBox->set_height(280);
    gw.InfoGroupBox->set_text("Disclaimer");
    gw.InfoLabel->set_top(15);
    gw.InfoLabel->set_text(page_texts::disclaimer());
    gw.MoreLabel->set_top(260);
    gw.MoreLabel->set_text("...more");
    gw.SettingsGroupBox->show();
  } else {
    gw.Checkbox2->hide();
    gw.SettingsGroupBox->hide();
    gw.InfoGroupBox->set_text("Information");
    gw.InfoGroupBox->set_height(384);
    gw.InfoLabel->set_top(13);
    gw.InfoLabel->set_text(page_texts::information());
    gw.MoreLabel->set_top(367);
    gw.MoreLabel->set_text("...back");
  }
}
