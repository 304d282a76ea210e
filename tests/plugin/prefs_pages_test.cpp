// Preference items and their pages, driven through plugin_main as the host drives them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin/alerts.h"
#include "plugin/prefs_pages.h"

namespace {

constexpr platform::WindowHandle kHostParent = 0x7001;
constexpr std::int32_t kBitmap = 0x4242;

// A form page that logs its hooks.
struct HookedForm : TPrefForm {
  using TPrefForm::TPrefForm;
  std::int32_t Apply(TPrefsActionRecord*) override {
    log.push_back("apply");
    return apply_result;
  }
  std::int32_t Cancel(TPrefsActionRecord*) override {
    log.push_back("cancel");
    return 0;
  }
  void AfterCreate() override { log.push_back("after create"); }
  std::intptr_t DialogProc(unsigned message, std::uintptr_t, std::intptr_t) override {
    log.push_back("message " + std::to_string(message));
    return 12;
  }
  std::vector<std::string> log;
  std::int32_t apply_result = 0;
};

class Prefs : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    load();
    pref = new TPref(true, plugin.get());
    plugin->items->Add(pref);
  }
  HookedForm* add_form_page(const char* name) {
    auto form = platform.page_ui().create_form();
    form->set_bounds(0, 0, 388, 406);
    auto* page = new HookedForm(name, std::string("short ") + name, std::string("long ") + name,
                                kBitmap, std::move(form), plugin.get());
    pref->pages->Add(page);
    return page;
  }
  TPrefDialog* add_dialog_page(const char* name, const char* template_name) {
    auto* page =
        new TPrefDialog(name, "dialog short", "dialog long", 7, template_name, plugin.get());
    pref->pages->Add(page);
    return page;
  }
  // A fresh show record, filled with a marker where the plug-in writes.
  TPrefsShowRecord show_record(std::int32_t show, const char* top, const char* sub = nullptr) {
    TPrefsShowRecord r;
    std::memset(&r, 0xEE, sizeof r);
    r.show = show;
    r.top_name = top;
    r.sub_name = sub;
    r.parent = kHostParent;
    r.x = 12;
    r.y = 34;
    return r;
  }
  std::int32_t show(std::int32_t value, const char* top, const char* sub = nullptr) {
    TPrefsShowRecord r = show_record(value, top, sub);
    return send("prefsShow", &r);
  }
  std::int32_t action(std::int32_t value) {
    TPrefsActionRecord r{};
    r.action = value;
    return send("prefsAction", &r);
  }
  const platform::WindowState* state(platform::WindowHandle w) {
    return platform.windows().window(w);
  }

  TPref* pref = nullptr;
};

// --- registration ---

TEST_F(Prefs, RegistrationNamesTheTopPageAndChainsTheSubPages) {
  struct Case {
    std::vector<const char*> pages;
    std::vector<std::string> chained;
  };
  const Case cases[] = {
      {{"Gatelink"}, {}},
      {{"Top", "Second", "Third"}, {"Second", "Third"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pages.size());
    pref->pages->Clear();
    pref->started = false;
    host.clear();
    for (const char* name : c.pages) add_form_page(name);

    EXPECT_EQ(send("start"), 0);
    ASSERT_EQ(host.names(), std::vector<std::string>{"prefsInitialize"});
    const HostRequest& r = host.requests[0];
    EXPECT_EQ(r.guid, kGuid);
    EXPECT_EQ(r.size, static_cast<std::int32_t>(sizeof(TPrefsInitRecord)));
    EXPECT_EQ(r.option, 1);
    EXPECT_EQ(r.top_name, c.pages[0]);
    EXPECT_EQ(r.node_names, c.chained);
    for (std::int32_t size : r.node_sizes)
      EXPECT_EQ(size, static_cast<std::int32_t>(sizeof(TPrefsNode)));
    EXPECT_EQ(r.first_node == nullptr, c.chained.empty());
    EXPECT_TRUE(pref->started);

    // The chain outlives the request: a host may read it later.
    if (r.first_node) {
      EXPECT_STREQ(r.first_node->name, "Second");
      EXPECT_EQ(r.first_node->name, static_cast<TPrefDialog*>(pref->pages->Get(1))->name)
          << "the nodes point at the pages' own name copies";
    }

    send("start");
    send("stop");
    pref->Restart();
    EXPECT_EQ(host.requests.size(), 1u) << "registered for good";
  }
}

TEST_F(Prefs, AnItemWithoutPagesSendsNothingAndAnOptionOfFalseSendsZero) {
  send("start");
  EXPECT_TRUE(host.requests.empty());
  EXPECT_FALSE(pref->started);

  auto* second = new TPref(false, plugin.get());
  second->pages->Add(new TPrefDialog("Other", "", "", 0, "DLG", plugin.get()));
  plugin->items->Add(second);
  send("start");
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0].option, 0);
  EXPECT_EQ(host.requests[0].top_name, "Other");
}

TEST_F(Prefs, ARefusingHostLeavesTheItemUnregisteredUntilTheNextStart) {
  HookedForm* page = add_form_page("Gatelink");
  host.answer = [](const HostRequest& r) { return r.name == "prefsInitialize" ? 1 : 0; };
  send("start");
  EXPECT_FALSE(pref->started);

  EXPECT_EQ(show(1, "Gatelink"), 0);
  EXPECT_EQ(action(2), 0);
  EXPECT_EQ(page->window, 0u);
  EXPECT_FALSE(page->form->visible());
  EXPECT_EQ(host.names(), std::vector<std::string>{"prefsInitialize"});

  host.answer = nullptr;
  send("start");
  EXPECT_TRUE(pref->started);
  send("start");
  EXPECT_EQ(host.names(), (std::vector<std::string>{"prefsInitialize", "prefsInitialize"}));
}

// --- showing a form page ---

TEST_F(Prefs, TheFirstShowAnnouncesPlacesAndShowsTheForm) {
  HookedForm* page = add_form_page("Gatelink");
  send("start");
  host.clear();

  TPrefsShowRecord r = show_record(1, "Gatelink");
  EXPECT_EQ(send("prefsShow", &r), 0);

  ASSERT_EQ(host.names(), std::vector<std::string>{"dialogAdd"});
  EXPECT_EQ(host.requests[0].size, static_cast<std::int32_t>(sizeof(TDialogRecord)));
  const platform::WindowHandle window = host.requests[0].window;
  EXPECT_NE(window, 0u);
  EXPECT_EQ(window, page->form->handle());
  EXPECT_EQ(page->window, window);
  const platform::WindowState* s = state(window);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->x, 12);
  EXPECT_EQ(s->y, 34);
  EXPECT_EQ(s->width, 388) << "placed without a change of size";
  EXPECT_EQ(s->height, 406);
  EXPECT_EQ(s->parent, kHostParent);
  EXPECT_TRUE(s->visible);
  EXPECT_EQ(page->log, std::vector<std::string>{"after create"});

  EXPECT_EQ(r.top_name, page->name) << "top_name now points at the page's own name";
  EXPECT_EQ(r.page_info.size, 1160);
  EXPECT_STREQ(r.page_info.short_text, "short Gatelink");
  EXPECT_STREQ(r.page_info.long_text, "long Gatelink");
  for (std::size_t i = std::strlen("long Gatelink"); i < sizeof r.page_info.long_text; ++i)
    ASSERT_EQ(r.page_info.long_text[i], 0);
  EXPECT_EQ(r.page_info.bitmap, kBitmap);

  // Shown again: no second announcement, but the answer is written anew.
  TPrefsShowRecord again = show_record(1, "Gatelink");
  EXPECT_EQ(send("prefsShow", &again), 0);
  EXPECT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(again.top_name, page->name);
  EXPECT_EQ(again.page_info.size, 1160);
  EXPECT_STREQ(again.page_info.short_text, "short Gatelink");
  EXPECT_EQ(page->log.size(), 1u) << "AfterCreate runs once";
}

TEST_F(Prefs, ShowRecordsThatNameNoPageOrNoActionChangeNothing) {
  add_form_page("Gatelink");
  add_form_page("Second");
  send("start");
  host.clear();
  struct Case {
    std::int32_t show;
    const char* top;
    const char* sub;
  };
  const Case cases[] = {
      {2, "Gatelink", nullptr},                               // neither show nor hide
      {-1, "Gatelink", nullptr},   {1, "gatelink", nullptr},  // names compare with case
      {1, "Gatelink", "Gatelink"},  // sub-pages are searched from the second page on
      {1, "Gatelink", "second"},   {1, nullptr, nullptr},
      {1, "Other", "Second"},      {0, "Gatelink", nullptr},  // hide before any show
  };
  for (const auto& c : cases) {
    TPrefsShowRecord r = show_record(c.show, c.top, c.sub);
    const TPrefsShowRecord before = r;
    EXPECT_EQ(send("prefsShow", &r), 0);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.show << " " << (c.top ? c.top : "null");
  }
  EXPECT_TRUE(host.requests.empty());
  EXPECT_EQ(platform.process_count, 0);
}

TEST_F(Prefs, ASubPageIsShownByItsName) {
  HookedForm* top = add_form_page("Gatelink");
  HookedForm* second = add_form_page("Second");
  send("start");
  host.clear();
  TPrefsShowRecord r = show_record(1, "Gatelink", "Second");
  send("prefsShow", &r);
  ASSERT_EQ(host.names(), std::vector<std::string>{"dialogAdd"});
  EXPECT_EQ(host.requests[0].window, second->window);
  EXPECT_EQ(top->window, 0u);
  EXPECT_EQ(r.top_name, second->name);
  EXPECT_STREQ(r.page_info.short_text, "short Second");
}

TEST_F(Prefs, HidingTakesTheFormOutWithMessagesProcessedInBetween) {
  HookedForm* page = add_form_page("Gatelink");
  send("start");
  show(1, "Gatelink");
  host.clear();
  const platform::WindowHandle window = page->window;

  bool ran = false;
  platform.on_next_process = [&] {
    // A handler running in the middle of the hide: the form is hidden, still in the host's window.
    ran = true;
    EXPECT_FALSE(state(window)->visible);
    EXPECT_EQ(state(window)->parent, kHostParent);
  };
  EXPECT_EQ(show(0, "Gatelink"), 0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(page->form->parent_window(), 0u);
  EXPECT_FALSE(state(window)->visible);
  EXPECT_EQ(page->window, window) << "hidden, still announced";
  EXPECT_TRUE(host.requests.empty());

  show(1, "Gatelink");
  EXPECT_TRUE(host.requests.empty()) << "shown again without a new announcement";
  EXPECT_TRUE(state(window)->visible);
  EXPECT_EQ(state(window)->parent, kHostParent);
}

// --- actions ---

TEST_F(Prefs, ActionsOnAFormPage) {
  struct Case {
    std::int32_t code;
    const char* hook;
    bool withdrawn;
  };
  const Case cases[] = {{0, "cancel", true}, {1, "apply", false}, {2, "apply", true}};
  HookedForm* page = add_form_page("Gatelink");
  send("start");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    show(1, "Gatelink");
    const platform::WindowHandle announced = page->window;
    ASSERT_NE(announced, 0u);
    page->log.clear();
    host.clear();
    const int processed = platform.process_count;

    EXPECT_EQ(action(c.code), 0);
    EXPECT_EQ(page->log, std::vector<std::string>{c.hook});
    if (c.withdrawn) {
      ASSERT_EQ(host.names(), std::vector<std::string>{"dialogRemove"});
      EXPECT_EQ(host.requests[0].window, announced) << "the window dialogAdd announced";
      EXPECT_EQ(page->window, 0u);
      EXPECT_EQ(platform.process_count, processed + 1);
      EXPECT_EQ(page->form->parent_window(), 0u);
      ASSERT_NE(state(announced), nullptr) << "the form's window survives";
      EXPECT_FALSE(state(announced)->visible);

      host.clear();
      show(1, "Gatelink");
      ASSERT_EQ(host.names(), std::vector<std::string>{"dialogAdd"});
      EXPECT_EQ(host.requests[0].window, announced) << "the same form, announced again";
      EXPECT_EQ(action(0), 0);  // back to no window for the next case
    } else {
      EXPECT_TRUE(host.requests.empty());
      EXPECT_EQ(page->window, announced);
      show(1, "Gatelink");
      EXPECT_EQ(host.requests.size(), 0u) << "still announced";
      action(0);
    }
  }
}

// A host that destroys its preferences window takes the form's window with it, without an
// action first. The next show is a first show in the new window; nothing is ever removed
// that the host no longer has.
TEST_F(Prefs, AFormWhoseWindowWentWithTheHostsIsAnnouncedAnewInTheNextWindow) {
  HookedForm* page = add_form_page("Gatelink");
  send("start");
  auto& windows = platform.windows();
  struct Step {
    const char* name;
    std::function<void(platform::WindowHandle dead)> after_destroy;  // what the host does next
  };
  const Step steps[] = {
      {"show again", [](platform::WindowHandle) {}},
      {"hidden first", [this](platform::WindowHandle) { show(0, "Gatelink"); }},
      {"cancelled first",
       [this, page](platform::WindowHandle) {
         host.clear();
         EXPECT_EQ(action(0), 0);
         EXPECT_EQ(page->log.back(), "cancel");
         EXPECT_TRUE(host.requests.empty()) << "no dialogRemove for a window that is gone";
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const platform::WindowHandle first_parent =
        windows.create_window(windows.desktop_window(), 430, 470);
    TPrefsShowRecord r = show_record(1, "Gatelink");
    r.parent = first_parent;
    send("prefsShow", &r);
    const platform::WindowHandle first = page->window;
    ASSERT_NE(state(first), nullptr);
    ASSERT_EQ(state(first)->parent, first_parent);

    windows.destroy_window(first_parent);
    ASSERT_EQ(state(first), nullptr);
    step.after_destroy(first);

    const platform::WindowHandle second_parent =
        windows.create_window(windows.desktop_window(), 430, 470);
    host.clear();
    page->log.clear();
    TPrefsShowRecord again = show_record(1, "Gatelink");
    again.parent = second_parent;
    again.x = 20;
    again.y = 40;
    send("prefsShow", &again);
    ASSERT_EQ(host.names(), std::vector<std::string>{"dialogAdd"});
    const platform::WindowHandle second = host.requests[0].window;
    EXPECT_NE(second, first);
    EXPECT_EQ(second, page->form->handle());
    EXPECT_EQ(page->window, second);
    ASSERT_NE(state(second), nullptr);
    EXPECT_EQ(state(second)->parent, second_parent);
    EXPECT_EQ(state(second)->x, 20);
    EXPECT_EQ(state(second)->y, 40);
    EXPECT_EQ(state(second)->width, 388);
    EXPECT_TRUE(state(second)->visible);
    EXPECT_EQ(page->log, std::vector<std::string>{"after create"});

    // Apply and close removes the window just announced.
    host.clear();
    EXPECT_EQ(action(2), 0);
    ASSERT_EQ(host.names(), std::vector<std::string>{"dialogRemove"});
    EXPECT_EQ(host.requests[0].window, second);
    EXPECT_EQ(page->window, 0u);
    windows.destroy_window(second_parent);
  }
}

TEST_F(Prefs, ActionsReachNoPageWithoutAWindowAndUnknownCodesDoNothing) {
  HookedForm* page = add_form_page("Gatelink");
  send("start");
  host.clear();
  for (std::int32_t code : {0, 1, 2, 3, -1}) EXPECT_EQ(action(code), 0);
  EXPECT_TRUE(host.requests.empty());
  EXPECT_TRUE(page->log.empty());

  show(1, "Gatelink");
  host.clear();
  page->log.clear();
  EXPECT_EQ(action(3), 0);
  EXPECT_TRUE(host.requests.empty());
  EXPECT_TRUE(page->log.empty());
  EXPECT_NE(page->window, 0u);
}

TEST_F(Prefs, AnActionGoesToEveryPageAndTheLastOneAnswers) {
  HookedForm* top = add_form_page("Gatelink");
  HookedForm* second = add_form_page("Second");
  pref->pages->Add(nullptr);
  send("start");
  show(1, "Gatelink");
  show(1, "Gatelink", "Second");
  top->apply_result = 5;
  second->apply_result = 8;
  host.clear();
  EXPECT_EQ(action(1), 8);
  EXPECT_EQ(top->log.back(), "apply");
  EXPECT_EQ(second->log.back(), "apply");
  EXPECT_EQ(pref->ApplyAll(nullptr), 8);
  second->apply_result = 0;
  EXPECT_EQ(action(2), 0);
  EXPECT_EQ(host.names(), (std::vector<std::string>{"dialogRemove", "dialogRemove"}));
}

// --- template pages ---

TEST_F(Prefs, ADialogPageIsBuiltFromItsTemplateAndDestroyedWhenWithdrawn) {
  TPrefDialog* page = add_dialog_page("Gatelink", "PREFDIALOG");
  send("start");
  host.clear();

  TPrefsShowRecord r = show_record(1, "Gatelink");
  send("prefsShow", &r);
  ASSERT_EQ(host.names(), std::vector<std::string>{"dialogAdd"});
  const platform::WindowHandle first = page->window;
  EXPECT_EQ(host.requests[0].window, first);
  const platform::WindowState* s = state(first);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->template_name, "PREFDIALOG");
  EXPECT_EQ(s->parent, kHostParent);
  EXPECT_EQ(s->dialog_proc, &pref_dialog_proc);
  EXPECT_EQ(s->x, 12);
  EXPECT_EQ(s->y, 34);
  EXPECT_TRUE(s->visible);
  EXPECT_EQ(r.top_name, page->name);
  EXPECT_EQ(r.page_info.bitmap, 7);

  show(0, "Gatelink");
  EXPECT_FALSE(state(first)->visible);
  EXPECT_EQ(host.requests.size(), 1u);

  host.clear();
  EXPECT_EQ(action(2), 0);
  ASSERT_EQ(host.names(), std::vector<std::string>{"dialogRemove"});
  EXPECT_EQ(host.requests[0].window, first);
  EXPECT_EQ(state(first), nullptr) << "the dialog is destroyed";
  EXPECT_EQ(page->window, 0u);

  host.clear();
  show(1, "Gatelink");
  ASSERT_EQ(host.names(), std::vector<std::string>{"dialogAdd"});
  EXPECT_NE(page->window, first) << "a new dialog";
}

// The window calls of each kind of page, with the host's requests and the message processing
// in the same timeline.
TEST_F(Prefs, EachKindOfPagePlacesShowsHidesAndWithdrawsItsWindowSo) {
  auto& calls = platform.windows().calls;
  host.during = [&](const HostRequest& r) {
    calls.push_back("request " + r.name + " " + std::to_string(r.window));
  };
  const std::string parent = std::to_string(kHostParent);
  const std::string detached = std::to_string(platform::application_window());

  struct Step {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> expected;  // "%w" stands for the page's window
  };
  auto expand = [](std::vector<std::string> lines, platform::WindowHandle w) {
    for (auto& line : lines)
      for (std::size_t at; (at = line.find("%w")) != std::string::npos;)
        line.replace(at, 2, std::to_string(w));
    return lines;
  };
  auto run_steps = [&](TPrefDialog* page, const std::vector<Step>& steps) {
    platform::WindowHandle w = 0;
    for (const auto& step : steps) {
      SCOPED_TRACE(step.what);
      calls.clear();
      step.run();
      if (page->window) w = page->window;
      EXPECT_EQ(calls, expand(step.expected, w));
    }
  };

  {
    SCOPED_TRACE("dialog page");
    TPrefDialog* page = add_dialog_page("Gatelink", "PREFDIALOG");
    send("start");
    run_steps(page, {
                        {"first show",
                         [&] { show(1, "Gatelink"); },
                         {"CreateDialog PREFDIALOG " + parent, "request dialogAdd %w",
                          "SetWindowPos %w 0 12 34 0 0 5", "ShowWindow %w 5"}},
                        {"second show", [&] { show(1, "Gatelink"); }, {"ShowWindow %w 5"}},
                        {"hide", [&] { show(0, "Gatelink"); }, {"ShowWindow %w 0"}},
                        {"apply", [&] { action(1); }, {}},
                        {"apply and close",
                         [&] { action(2); },
                         {"request dialogRemove %w", "DestroyWindow %w"}},
                        {"hide without a window", [&] { show(0, "Gatelink"); }, {}},
                    });
  }
  pref->pages->Clear();
  pref->started = false;
  {
    SCOPED_TRACE("form page");
    HookedForm* page = add_form_page("Gatelink");
    page->form->handle();  // the form's own window calls are not the page's business
    send("start");
    auto hide_steps = [&] { platform.on_next_process = [&] { calls.push_back("messages"); }; };
    run_steps(page, {
                        {"first show",
                         [&] { show(1, "Gatelink"); },
                         {"request dialogAdd %w", "SetWindowPos %w 0 12 34 0 0 5",
                          "SetParent %w " + parent, "ShowWindow %w 5"}},
                        {"second show",
                         [&] { show(1, "Gatelink"); },
                         {"SetParent %w " + parent, "ShowWindow %w 5"}},
                        {"hide",
                         [&] {
                           hide_steps();
                           show(0, "Gatelink");
                         },
                         {"ShowWindow %w 0", "messages", "SetParent %w " + detached}},
                        {"cancel",
                         [&] {
                           hide_steps();
                           action(0);
                         },
                         {"ShowWindow %w 0", "messages", "SetParent %w " + detached,
                          "request dialogRemove %w"}},
                        {"show after the cancel",
                         [&] { show(1, "Gatelink"); },
                         {"request dialogAdd %w", "SetWindowPos %w 0 12 34 0 0 5",
                          "SetParent %w " + parent, "ShowWindow %w 5"}},
                    });
  }
}

TEST_F(Prefs, DialogMessagesGoToThePageWithTheWindow) {
  HookedForm* top = add_form_page("Gatelink");
  HookedForm* second = add_form_page("Second");
  EXPECT_EQ(pref_dialog_proc(1, 0x0111, 0, 0), 0) << "not started: nobody";
  send("start");
  show(1, "Gatelink", "Second");
  top->log.clear();
  second->log.clear();

  EXPECT_EQ(pref_dialog_proc(second->window, 0x0111, 0, 0), 12);
  EXPECT_EQ(second->log, std::vector<std::string>{"message 273"});
  EXPECT_EQ(pref_dialog_proc(0x999999, 0x0111, 0, 0), 0);
  EXPECT_TRUE(top->log.empty());

  // The first started item decides, even when another one has the window.
  auto* other = new TPref(true, plugin.get());
  plugin->items->Add(other);
  auto* page = new HookedForm("Other", "", "", 0, platform.page_ui().create_form(), plugin.get());
  other->pages->Add(page);
  send("start");
  show(1, "Other");
  ASSERT_NE(page->window, 0u);
  page->log.clear();
  EXPECT_EQ(pref_dialog_proc(page->window, 0x0111, 0, 0), 0);
  EXPECT_TRUE(page->log.empty());
}

TEST_F(Prefs, DestroyingThePluginSendsNothingAndDestroysTheForm) {
  HookedForm* page = add_form_page("Gatelink");
  send("start");
  show(1, "Gatelink");
  const platform::WindowHandle window = page->window;
  host.clear();
  destroy_plugin();
  EXPECT_TRUE(host.requests.empty());
  EXPECT_EQ(state(window), nullptr);
}

}  // namespace

namespace {

// --- several preference items ---

class SeveralPrefs : public Prefs {
 protected:
  // A started item of its own with one form page named `top`.
  HookedForm* add_item(const char* top, bool registered) {
    auto* item = new TPref(true, plugin.get());
    auto* page = new HookedForm(top, std::string("short ") + top, "", 0,
                                platform.page_ui().create_form(), plugin.get());
    item->pages->Add(page);
    plugin->items->Add(item);
    item->started = registered;
    return page;
  }
};

TEST_F(SeveralPrefs, ShowReachesEveryStartedItemWithTheTopNameAndSkipsTheRest) {
  plugin->items->Add(nullptr);
  RaiseTrayAlert("Gate-link", "not a preference item");
  HookedForm* first = add_item("Gatelink", true);
  HookedForm* idle = add_item("Gatelink", false);
  HookedForm* other = add_item("Other", true);
  HookedForm* last = add_item("Gatelink", true);
  host.clear();

  TPrefsShowRecord r = show_record(1, "Gatelink");
  EXPECT_EQ(send("prefsShow", &r), 0);
  EXPECT_NE(first->window, 0u);
  EXPECT_NE(last->window, 0u) << "the walk goes on after the first match";
  EXPECT_EQ(idle->window, 0u) << "not registered";
  EXPECT_EQ(other->window, 0u);
  EXPECT_EQ(host.names(), (std::vector<std::string>{"dialogAdd", "dialogAdd"}));
  EXPECT_EQ(r.top_name, last->name) << "the last page shown answers";

  host.clear();
  first->apply_result = 4;
  last->apply_result = 6;
  idle->apply_result = 9;
  EXPECT_EQ(action(1), 6) << "the last started item's result";
  EXPECT_EQ(first->log.back(), "apply");
  EXPECT_EQ(last->log.back(), "apply");
  EXPECT_TRUE(idle->log.empty()) << "an unregistered item gets no action";
  EXPECT_TRUE(other->log.empty()) << "never shown: no window, no action";
  EXPECT_TRUE(host.requests.empty());
}

}  // namespace
