// The settings page: its controls as created, the two views, the status label.
#include "prefs/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "gateway/settings.h"
#include "gateway/startup.h"
#include "irc/output.h"
#include "plugin/exports.h"
#include "plugin/host_records.h"
#include "plugin/prefs_pages.h"
#include "prefs/page_texts.h"
#include "tests/gateway/started_gateway.h"

namespace gateway_test {
namespace {

struct Geometry {
  const char* name;
  platform::Control* control;
  platform::Control* parent;
  int left, top, width, height;  // -1: sized by the toolkit (to its text, or its default)
  const char* text;
};

TEST(SettingsPage, ControlsAsCreatedStandWhereTheyBelongWithTheirTextsAndOptions) {
  platform::sim::SimPlatform sim;
  TGateway gw;
  gw.use_platform(sim);
  auto form = sim.page_ui().create_form();
  platform::Form* const prefs_form = form.get();
  create_page_controls(gw.page, sim, *form, gw.status_line.shown(), {});
  const auto page_bitmap = load_page_bitmap(sim);

  const Geometry table[] = {
      {"InfoGroupBox", gw.page.InfoGroupBox, prefs_form, 11, 12, 363, 280, ""},
      {"SettingsGroupBox", gw.page.SettingsGroupBox, prefs_form, 11, 296, 363, 100, "Settings"},
      {"HostLabel", gw.page.HostLabel, gw.page.SettingsGroupBox, 15, 44, -1, -1, "TOC hostname:"},
      {"TocPortLabel", gw.page.TocPortLabel, gw.page.SettingsGroupBox, 15, 74, -1, -1, "TOC port:"},
      {"LocalPortLabel", gw.page.LocalPortLabel, gw.page.SettingsGroupBox, 199, 44, -1, -1,
       "Local port:"},
      {"StatusLabel", gw.page.StatusLabel, gw.page.SettingsGroupBox, -1, 19, -1, -1,
       "Make an IRC connection to 127.0.0.1"},
      {"MoreLabel", gw.page.MoreLabel, gw.page.InfoGroupBox, -1, 260, -1, 12, ""},
      {"SaveButton", gw.page.SaveButton, gw.page.SettingsGroupBox, 277, 71, 70, 22, "Save"},
      {"ResetButton", gw.page.ResetButton, gw.page.SettingsGroupBox, 198, 71, 70, 22, "Reset"},
      {"Edit3", gw.page.Edit3, gw.page.SettingsGroupBox, 258, 42, 90, 20, ""},
      {"Edit2", gw.page.Edit2, gw.page.SettingsGroupBox, 95, 71, 94, 20, ""},
      {"Edit1", gw.page.Edit1, gw.page.SettingsGroupBox, 95, 42, 94, 20, ""},
      {"Checkbox2", gw.page.Checkbox2, prefs_form, -1, 0, -1, -1, "Systray Alerts"},
      {"Checkbox1", gw.page.Checkbox1, gw.page.SettingsGroupBox, 15, 18, -1, -1,
       "Enable proxy service"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    platform::Control* c = row.control;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parent(), row.parent);
    if (row.left >= 0) {
      EXPECT_EQ(c->left(), row.left);
    }
    EXPECT_EQ(c->top(), row.top);
    if (row.width >= 0) {
      EXPECT_EQ(c->width(), row.width);
    }
    if (row.height >= 0) {
      EXPECT_EQ(c->height(), row.height);
    }
    EXPECT_EQ(c->text(), row.text);
    EXPECT_TRUE(c->visible());
  }

  // The information box is still empty, the switches unticked, the view not chosen yet.
  EXPECT_EQ(gw.page.InfoGroupBox->parent(), prefs_form);
  EXPECT_EQ(gw.page.InfoLabel->parent(), gw.page.InfoGroupBox);
  EXPECT_EQ(gw.page.InfoLabel->left(), 15);
  EXPECT_EQ(gw.page.InfoLabel->top(), 15);
  EXPECT_EQ(gw.page.InfoLabel->width(), 330);
  EXPECT_EQ(gw.page.InfoLabel->text(), "");
  EXPECT_EQ(gw.page.InfoLabel->alignment(), platform::Alignment::center);
  EXPECT_TRUE(gw.page.InfoLabel->word_wrap());
  EXPECT_FALSE(gw.page.disclaimer_shown);
  EXPECT_FALSE(gw.page.Checkbox1->checked());
  EXPECT_FALSE(gw.page.Checkbox2->checked());

  // The status label keeps its right edge (147 + 200) whatever its text.
  EXPECT_EQ(gw.page.StatusLabel->alignment(), platform::Alignment::right);
  EXPECT_FALSE(gw.page.StatusLabel->word_wrap());
  EXPECT_TRUE(gw.page.StatusLabel->auto_size());
  EXPECT_EQ(gw.page.StatusLabel->left() + gw.page.StatusLabel->width(), 347);

  // The link: fixed size, right-aligned, blue, with the hand cursor; as wide as its longer text
  // ("...more" or "...back", 7 bytes of the headless metrics) and a margin, ending at 320 + 34.
  EXPECT_FALSE(gw.page.MoreLabel->auto_size());
  EXPECT_EQ(gw.page.MoreLabel->width(), 7 * platform::Label::kCharWidth + platform::kCaptionMargin);
  EXPECT_EQ(gw.page.MoreLabel->left() + gw.page.MoreLabel->width(), 354);
  EXPECT_EQ(gw.page.MoreLabel->alignment(), platform::Alignment::right);
  EXPECT_FALSE(gw.page.MoreLabel->word_wrap());
  EXPECT_EQ(gw.page.MoreLabel->font_color(), 0x00FF0000u);
  EXPECT_EQ(gw.page.MoreLabel->cursor(), platform::Cursor::hand);
  for (auto* label : {gw.page.HostLabel, gw.page.TocPortLabel, gw.page.LocalPortLabel})
    EXPECT_FALSE(label->word_wrap());

  // Clicks reach the link, the two buttons and the two switches only.
  for (auto* label : {gw.page.InfoLabel, gw.page.HostLabel, gw.page.TocPortLabel,
                      gw.page.LocalPortLabel, gw.page.StatusLabel})
    EXPECT_FALSE(label->on_click);
  EXPECT_TRUE(gw.page.MoreLabel->on_click);
  EXPECT_TRUE(gw.page.SaveButton->on_click && gw.page.ResetButton->on_click);
  EXPECT_TRUE(gw.page.Checkbox2->on_click && gw.page.Checkbox1->on_click);

  EXPECT_TRUE(gw.page.Checkbox2->caption_left());
  EXPECT_FALSE(gw.page.Checkbox2->tab_stop());
  EXPECT_FALSE(gw.page.Checkbox1->caption_left());
  // The check boxes are as wide as their captions take (here in the headless metrics, 6 pixels
  // a byte after the box) with a margin; "Systray Alerts" grows to the left from 289 + 85.
  constexpr int kBox = platform::CheckBox::kBoxWidth + platform::kCaptionMargin;
  EXPECT_EQ(gw.page.Checkbox2->width(), kBox + 14 * platform::Label::kCharWidth);
  EXPECT_EQ(gw.page.Checkbox2->left() + gw.page.Checkbox2->width(), 289 + 85);
  EXPECT_EQ(gw.page.Checkbox1->width(), kBox + 20 * platform::Label::kCharWidth);
  // Focus moves through the "Settings" box in the order of creation.
  for (platform::Control* c : std::initializer_list<platform::Control*>{
           gw.page.SaveButton, gw.page.ResetButton, gw.page.Edit3, gw.page.Edit2, gw.page.Edit1,
           gw.page.Checkbox1})
    EXPECT_TRUE(c->tab_stop());

  ASSERT_NE(page_bitmap, nullptr);
  EXPECT_EQ(page_bitmap->width, 48);
  EXPECT_EQ(page_bitmap->height, 48);
  EXPECT_EQ(page_bitmap->bits_per_pixel, 24);
  EXPECT_EQ(page_bitmap->pixels.size(), 48u * 48u * 3u);
  EXPECT_TRUE(sim.errors().empty());
}

TEST(SettingsPage, TextsHaveTheirSizesAndParagraphs) {
  const struct {
    const std::string& text;
    std::size_t length;
    std::size_t paragraphs;
  } cases[] = {{page_texts::disclaimer(), 936, 4}, {page_texts::information(), 1220, 9}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.text.size(), c.length);
    const auto parts = paragraphs(c.text);
    EXPECT_EQ(parts.size(), c.paragraphs);
    for (const auto& p : parts) {
      EXPECT_FALSE(p.empty());
      EXPECT_NE(p.front(), '\r');  // no run of three CRs
      EXPECT_NE(p.back(), '\r');
    }
    EXPECT_EQ(c.text.find('\n'), std::string::npos);
    EXPECT_EQ(
        std::count_if(c.text.begin(), c.text.end(),
                      [](char ch) { return static_cast<unsigned char>(ch) < 32 && ch != '\r'; }),
        0);
  }
  // The Disclaimer's note stands between rows of dashes.
  const auto note = paragraphs(page_texts::disclaimer()).front();
  EXPECT_EQ(note.substr(0, 10), std::string(10, '-'));
  EXPECT_EQ(note.substr(note.size() - 10), std::string(10, '-'));
  EXPECT_EQ(paragraphs(page_texts::information()).front(), "What is Gatelink?");
}

using PageViews = StartedGateway;

void expect_disclaimer_view(const TGateway& gw) {
  EXPECT_TRUE(gw.page.disclaimer_shown);
  EXPECT_EQ(gw.page.InfoGroupBox->text(), "Disclaimer");
  EXPECT_EQ(gw.page.InfoGroupBox->height(), 280);
  EXPECT_EQ(gw.page.InfoLabel->top(), 15);
  EXPECT_EQ(gw.page.InfoLabel->text(), page_texts::disclaimer());
  EXPECT_EQ(gw.page.MoreLabel->top(), 260);
  EXPECT_EQ(gw.page.MoreLabel->text(), "...more");
  EXPECT_TRUE(gw.page.SettingsGroupBox->visible());
  EXPECT_TRUE(gw.page.Checkbox2->visible());
}

TEST_F(PageViews, TheFirstShowMakesTheDisclaimerViewAndEachClickSwitchesTheView) {
  ASSERT_EQ(show_page(), 0);
  expect_disclaimer_view(gw);
  // The word-wrapped text sets the label's height within its width.
  EXPECT_EQ(gw.page.InfoLabel->width(), 330);
  EXPECT_GT(gw.page.InfoLabel->height(), 5 * platform::Label::kLineHeight);

  gw.page.MoreLabel->click();
  EXPECT_FALSE(gw.page.disclaimer_shown);
  EXPECT_EQ(gw.page.InfoGroupBox->text(), "Information");
  EXPECT_EQ(gw.page.InfoGroupBox->height(), 384);
  EXPECT_EQ(gw.page.InfoLabel->top(), 13);
  EXPECT_EQ(gw.page.InfoLabel->text(), page_texts::information());
  EXPECT_EQ(gw.page.MoreLabel->top(), 367);
  EXPECT_EQ(gw.page.MoreLabel->text(), "...back");
  // The link keeps its size and place across: it is not sized to the text.
  EXPECT_EQ(gw.page.MoreLabel->width(), 7 * platform::Label::kCharWidth + platform::kCaptionMargin);
  EXPECT_EQ(gw.page.MoreLabel->left() + gw.page.MoreLabel->width(), 354);
  EXPECT_FALSE(gw.page.SettingsGroupBox->visible());
  EXPECT_FALSE(gw.page.Checkbox2->visible());
  EXPECT_TRUE(gw.page.InfoGroupBox->visible());

  gw.page.MoreLabel->click();
  expect_disclaimer_view(gw);
  EXPECT_TRUE(sim.errors().empty());
}

TEST_F(PageViews, SwitchingTheViewLeavesTheSwitchesTheListenerAndTheClientAlone) {
  first_tick();
  auto& client = registered_client();
  show_page();
  gw.page.MoreLabel->click();
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_TRUE(client.open());
  EXPECT_TRUE(gw.page.Checkbox1->checked());
  EXPECT_TRUE(gw.page.Checkbox2->checked());
  gw.page.MoreLabel->click();
  EXPECT_TRUE(client.open());
  EXPECT_TRUE(lines(client).empty());
}

TEST_F(PageViews, StatusLabelShowsTheStatusTopicAtTheSameRightEdge) {
  first_tick();
  show_page();
  const int right = gw.page.StatusLabel->left() + gw.page.StatusLabel->width();
  EXPECT_EQ(right, 347);
  set_status_topic(gw.irc, "Not connected to AIM");
  EXPECT_EQ(gw.page.StatusLabel->text(), "Not connected to AIM");
  EXPECT_EQ(gw.page.StatusLabel->left() + gw.page.StatusLabel->width(), right);
  EXPECT_EQ(gw.page.StatusLabel->width(), 20 * platform::Label::kCharWidth);
  EXPECT_EQ(tray_alerts(), std::vector<std::string>{"Gate-link - Not connected to AIM"});
  // "Systray Alerts" unticked on the page: the label still follows, no alert.
  gw.page.Checkbox2->click();
  EXPECT_FALSE(gw.config.tray_alerts);
  set_status_topic(gw.irc, "Connected to AIM as Alice");
  EXPECT_EQ(gw.page.StatusLabel->text(), "Connected to AIM as Alice");
  EXPECT_EQ(gw.page.StatusLabel->left() + gw.page.StatusLabel->width(), right);
  EXPECT_EQ(tray_alerts().size(), 1u);
}

// A session that never shows the page makes no form and no control: the gateway starts,
// listens, signs on, reloads and saves without them.
TEST_F(PageViews, ASessionThatNeverShowsThePageMakesNoControl) {
  sim.set_ini_file(kSettingsFile, "[Settings]\r\nEdit3=7010\r\nCheckbox2=1\r\n");
  first_tick();
  auto& client = registered_client();
  sign_on(client);
  load_settings(gw);
  save_settings(gw);
  toggle_proxy();
  EXPECT_EQ(gw.prefs_form, nullptr);
  auto* page = dynamic_cast<TPrefForm*>(gw.pref_item->pages->Get(0));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->form, nullptr);
  EXPECT_EQ(gw.page.StatusLabel, nullptr);
  EXPECT_EQ(gw.page.Edit1, nullptr);
  EXPECT_EQ(gw.page.Checkbox1, nullptr);
  EXPECT_EQ(gw.status_line.shown(), "Not connected to AIM");
  EXPECT_FALSE(sim.has_page_ui());
  EXPECT_EQ(sim.ini_file(kSettingsFile),
            "[Settings]\r\nEdit3=7010\r\nCheckbox2=1\r\nEdit1=localhost\r\nEdit2=5190\r\n"
            "Checkbox1=1\r\n");
  // A hide before any show makes nothing either.
  EXPECT_EQ(show_page(0), 0);
  EXPECT_EQ(page->form, nullptr);
  EXPECT_TRUE(sim.errors().empty());
}

TEST_F(PageViews, TheFirstShowMakesThePageWithTheSettingsAndTheStatusAsTheyStand) {
  sim.set_ini_file(kSettingsFile,
                   "[Settings]\r\nEdit1=toc.example\r\nEdit2=51x\r\nEdit3=7011\r\nCheckbox2=0\r\n");
  first_tick();
  set_status_topic(gw.irc, "Connecting to toc.example on port 5190...");
  ASSERT_EQ(show_page(), 0);
  ASSERT_NE(gw.prefs_form, nullptr);
  auto* page = dynamic_cast<TPrefForm*>(gw.pref_item->pages->Get(0));
  EXPECT_EQ(page->form.get(), gw.prefs_form);
  EXPECT_EQ(gw.prefs_form->width(), 388);
  EXPECT_EQ(gw.prefs_form->height(), 406);
  EXPECT_FALSE(gw.prefs_form->bordered());
  EXPECT_NE(gw.prefs_form->parent_window(), 0u);
  EXPECT_TRUE(gw.prefs_form->visible());
  EXPECT_EQ(platform::application_window(), sim.windows().desktop_window());
  EXPECT_EQ(gw.page.Edit1->text(), "toc.example");
  EXPECT_EQ(gw.page.Edit2->text(), "51x");
  EXPECT_EQ(gw.page.Edit3->text(), "7011");
  EXPECT_TRUE(gw.page.Checkbox1->checked());
  EXPECT_FALSE(gw.page.Checkbox2->checked());
  EXPECT_EQ(gw.page.StatusLabel->text(), "Connecting to toc.example on port 5190...");
  expect_disclaimer_view(gw);
  // Hidden and shown again: the view and the fields as they were, though the headless controls
  // are gone while the page is hidden and made anew at the show.
  gw.page.MoreLabel->click();
  gw.page.Edit1->set_text("typed");
  EXPECT_EQ(show_page(0), 0);
  EXPECT_EQ(gw.prefs_form, nullptr);
  EXPECT_EQ(page->form, nullptr);
  EXPECT_EQ(gw.page.Edit1, nullptr);
  EXPECT_FALSE(sim.has_page_ui());
  EXPECT_EQ(show_page(), 0);
  ASSERT_NE(gw.prefs_form, nullptr);
  EXPECT_EQ(page->form.get(), gw.prefs_form);
  EXPECT_TRUE(gw.prefs_form->visible());
  EXPECT_FALSE(gw.page.disclaimer_shown);
  EXPECT_EQ(gw.page.Edit1->text(), "typed");
  EXPECT_EQ(gw.page.Edit2->text(), "51x");
  EXPECT_TRUE(sim.errors().empty());
}

// Without a screen the page's windows and controls exist only while the host shows the page:
// a hide, a Cancel and an OK each withdraw and destroy them, and the next show makes and
// announces them again, with what the user had typed unless a load showed the file since.
TEST_F(PageViews, WithoutAScreenThePageExistsOnlyWhileShown) {
  first_tick();
  ASSERT_EQ(show_page(), 0);
  struct Case {
    const char* name;
    std::int32_t action;  // -1: a hide (prefsShow 0); else the prefsAction
    bool load_while_gone;
    const char* edit1_after;
  };
  for (const auto& c :
       {Case{"hide", -1, false, "typed"}, Case{"cancel", 0, false, "typed"},
        Case{"ok", 2, false, "typed"}, Case{"hide, then a load", -1, true, "localhost"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(gw.page.Edit1, nullptr);
    gw.page.Edit1->set_text("typed");
    requests().clear();
    if (c.action < 0) {
      EXPECT_EQ(show_page(0), 0);
    } else {
      TPrefsActionRecord record{};
      record.action = c.action;
      plugin_main("prefsAction", &record);
    }
    EXPECT_FALSE(sim.has_page_ui());
    EXPECT_EQ(gw.prefs_form, nullptr);
    EXPECT_EQ(gw.page.Edit1, nullptr);
    auto* page = dynamic_cast<TPrefForm*>(gw.pref_item->pages->Get(0));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->form, nullptr);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].name, "dialogRemove");
    if (c.load_while_gone) load_settings(gw);
    EXPECT_FALSE(sim.has_page_ui());

    requests().clear();
    ASSERT_EQ(show_page(), 0);
    EXPECT_TRUE(sim.has_page_ui());
    ASSERT_NE(gw.prefs_form, nullptr);
    EXPECT_EQ(page->form.get(), gw.prefs_form);
    EXPECT_TRUE(gw.prefs_form->visible());
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].name, "dialogAdd");
    EXPECT_EQ(gw.page.Edit1->text(), c.edit1_after);
    EXPECT_EQ(gw.page.StatusLabel->text(), gw.status_line.shown());
    EXPECT_TRUE(sim.errors().empty());
  }
}

// The fields hold what the user typed until Save hands it to the gateway; Reset shows the file
// again. The two switches act on every click.
TEST_F(PageViews, EditsWaitForSaveWhileTheSwitchesActAtOnce) {
  first_tick();
  show_page();
  gw.page.Edit3->set_text("7012");
  gw.page.Edit1->set_text("typed.example");
  EXPECT_EQ(gw.config.irc_port, "6667");
  gw.page.ResetButton->click();
  EXPECT_EQ(gw.page.Edit3->text(), "6667");
  EXPECT_EQ(gw.page.Edit1->text(), "localhost");
  EXPECT_FALSE(sim.has_ini_file(kSettingsFile));

  gw.page.Edit3->set_text("7012");
  gw.page.SaveButton->click();
  EXPECT_EQ(gw.config.irc_port, "7012");
  EXPECT_EQ(sim.ini_file(kSettingsFile),
            "[Settings]\r\nEdit1=localhost\r\nEdit2=5190\r\nEdit3=7012\r\nCheckbox1=1\r\n"
            "Checkbox2=1\r\n");
  EXPECT_EQ(irc().port(), 6667);  // saving applies nothing

  // Unticked on the page: the listener closes; the typed text stays for the next Save.
  gw.page.Edit2->set_text("5299");
  gw.page.Checkbox1->click();
  EXPECT_FALSE(gw.config.proxy_on);
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(gw.page.Edit2->text(), "5299");
  // Reset ticks it again from the file and opens the listener on the saved port.
  gw.page.ResetButton->click();
  EXPECT_TRUE(gw.page.Checkbox1->checked());
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(irc().port(), 7012);
  EXPECT_EQ(irc().open_count(), 2);

  // "Systray Alerts" from the page, and back from the gateway's side.
  gw.page.Checkbox2->click();
  EXPECT_FALSE(gw.config.tray_alerts);
  set_tray_alerts(gw, true);
  EXPECT_TRUE(gw.page.Checkbox2->checked());
  EXPECT_TRUE(sim.errors().empty());
}

// A refused save says why on the page's status line, also when the page comes later.
TEST_F(PageViews, ARefusedSaveIsShownOnTheStatusLine) {
  first_tick();
  sim.fail_ini_writes(true);
  save_settings(gw);
  show_page();
  EXPECT_EQ(gw.page.StatusLabel->text(),
            "Settings not saved: cannot write the settings file " + kSettingsFile);
  gw.page.Edit1->set_text("x");
  sim.fail_ini_writes(false);
  set_status_topic(gw.irc, "Not connected to AIM");
  gw.page.SaveButton->click();
  EXPECT_EQ(gw.page.StatusLabel->text(), "Not connected to AIM");
  EXPECT_EQ(gw.config.toc_host, "x");
}

}  // namespace
}  // namespace gateway_test
