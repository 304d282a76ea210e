#include "gateway/startup.h"

#include <memory>
#include <string>
#include <utility>

#include "gateway/gateway.h"
#include "gateway/hidden_texts.h"
#include "gateway/listener_status.h"
#include "gateway/settings.h"
#include "irc/output.h"
#include "irc/server.h"
#include "platform/platform.h"
#include "plugin/plugin.h"
#include "plugin/prefs_pages.h"
#include "prefs/page.h"
#include "text/bytes.h"
#include "toc/buddies.h"
#include "toc/connection.h"
#include "toc/pacing.h"
#include "toc/wiring.h"

namespace {

constexpr std::int32_t kInterfaceVersion = 1;
constexpr int kFormWidth = 388;
constexpr int kFormHeight = 406;

platform::Timer* create_timer(TGateway& gw, std::uint32_t interval) {
  auto* timer = gw.components.adopt(gw.platform->create_timer());
  timer->set_enabled(false);
  timer->set_interval(interval);
  return timer;
}

// The gateway's plain pointers to what it and the plug-in object owned, forgotten.
void forget_components(TGateway& gw) {
  gw.pref_item = nullptr;
  gw.prefs_form = nullptr;
  gw.startup_timer = nullptr;
  gw.toc.init_done_timer = gw.toc.auto_reply_timer = gw.toc.idle_timer = nullptr;
  gw.toc.signon_timer = gw.toc.pacing_timer = nullptr;
  gw.irc.replay_timer = nullptr;
  gw.toc.toc_socket = nullptr;
  gw.irc.irc_listener = nullptr;
  gw.page = page_controls{};
}

void run_startup(TGateway& gw, platform::Platform& platform) {
  gw.use_platform(platform);
  gw.starting_up = true;

  // The plug-in object, with the identity texts turned back to plain text only here.
  {
    const std::string identity_1 = unscramble(hidden::k_identity_1);
    const std::string version_text = unscramble(gw.irc.hidden_version);
    const std::string identity_2 = unscramble(hidden::k_identity_2);
    const std::string identity_3 = unscramble(hidden::k_identity_3);
    plugin_instance = new TMyPlugin(kPluginGuid, identity_1, version_text, identity_2, identity_3,
                                    kInterfaceVersion, platform);
  }
  TMyPlugin* plugin = plugin_instance;

  // The preferences item; it joins the plug-in's items once its page is in place.
  auto pref_item = std::make_unique<TPref>(true, plugin);
  gw.pref_item = pref_item.get();

  // The connection timers and both sockets, closed; host and ports come with the settings.
  create_components(gw);
  attach_toc_handlers(gw.toc);
  attach_irc_handlers(gw.irc, gw.toc);

  // The page, registered with the host at the next "start"; its form and controls are made
  // when the host first shows it.
  gw.page_bitmap = load_page_bitmap(platform);
  {
    const std::string short_text = unscramble(hidden::k_page_short_text);
    const std::string long_text = unscramble(hidden::k_page_long_text);
    const std::string name = unscramble(hidden::k_page_name);
    const auto bitmap = static_cast<std::int32_t>(gw.page_bitmap->handle());
    TGateway* g = &gw;
    auto* page = new TPrefForm(
        name, short_text, long_text, bitmap, [g] { return create_page(*g); }, plugin);
    page->on_form_dropped = [g] {
      if (g->page.Edit1)
        g->kept_page = TGateway::kept_page_view{g->page.Edit1->text(), g->page.Edit2->text(),
                                                g->page.Edit3->text(), g->page.disclaimer_shown};
      g->prefs_form = nullptr;
      g->page = page_controls{};
    };
    pref_item->pages->Add(page);
  }
  plugin->items->Add(pref_item.release());

  // The settings are loaded once the thread processes messages again.
  gw.startup_timer = create_timer(gw, 1);
  TGateway* g = &gw;
  gw.startup_timer->on_timer = [g] { startup_tick(*g); };
  // After a tick that found no settings directory yet, "load" lets the tick come once more,
  // at the next message processing, as it comes for a host that sends "load" at once.
  plugin->on_loaded = [g] {
    if (!g->settings_wait_for_load || !g->startup_timer) return;
    g->settings_wait_for_load = false;
    g->startup_timer->set_enabled(true);
  };
  gw.startup_timer->set_enabled(true);

  // Started: the proxy switch acts from here on.
  gw.starting_up = false;
}

}  // namespace

void create_components(TGateway& gw) {
  gw.toc.init_done_timer = create_timer(gw, 7000);
  gw.toc.auto_reply_timer = create_timer(gw, 5000);
  gw.toc.signon_timer = create_timer(gw, kSignOnTimeoutMs);
  gw.toc.pacing_timer = create_timer(gw, kLongestPacingMs);
  gw.irc.replay_timer = create_timer(gw, 10);
  gw.toc.idle_timer = create_timer(gw, 600000);
  gw.toc.toc_socket = gw.components.adopt(gw.platform->create_client_socket());
  gw.irc.irc_listener = gw.components.adopt(gw.platform->create_listen_socket());
}

std::unique_ptr<platform::Form> create_page(TGateway& gw) {
  platform::PageUi& ui = gw.platform->page_ui();
  // Every window of the plug-in belongs to the desktop until the host takes the page in.
  platform::set_application_window(ui.windows().desktop_window());
  auto form = ui.create_form();
  form->set_bordered(false);
  form->set_bounds(0, 0, kFormWidth, kFormHeight);
  TGateway* g = &gw;
  page_actions actions;
  actions.save = [g](const settings& edited) { save_settings(*g, edited); };
  actions.reset = [g] { load_settings(*g); };
  actions.proxy_switch = [g](bool on) { set_proxy_enabled(*g, on); };
  actions.tray_alerts = [g](bool on) { set_tray_alerts(*g, on); };
  gw.page = page_controls{};
  create_page_controls(gw.page, *gw.platform, *form, gw.status_line.shown(), std::move(actions));
  show_loaded_settings(gw.page, gw.config);
  show_proxy_switch(gw.page, gw.config.proxy_on);
  // From the created state to the Disclaimer view.
  toggle_info_view(gw.page);
  if (gw.kept_page) {
    gw.page.Edit1->set_text(gw.kept_page->toc_host);
    gw.page.Edit2->set_text(gw.kept_page->toc_port);
    gw.page.Edit3->set_text(gw.kept_page->irc_port);
    if (!gw.kept_page->disclaimer_shown) toggle_info_view(gw.page);
    gw.kept_page.reset();
  }
  gw.prefs_form = form.get();
  return form;
}

void gateway_startup(TGateway& gw, platform::Platform& platform) {
  try {
    run_startup(gw, platform);
  } catch (...) {
    // What was made so far is gone with the unwinding, or stays with the plug-in object
    // (which the shutdown destroys): the gateway must not point at it, and what it owns goes.
    forget_components(gw);
    gw.components.destroy_all();
    throw;
  }
}

void startup_tick(TGateway& gw) {
  gw.startup_timer->set_enabled(false);
  // A host that lets messages run before it sends "load" has not named the settings
  // directory yet: reading now would take GATELINK.INI from wherever the process happens to be.
  if (!plugin_instance || !plugin_instance->loaded) {
    gw.settings_wait_for_load = true;
    return;
  }
  load_settings(gw);
}

void gateway_shutdown(TGateway& gw) {
  // First the run-time state.
  clear_buddy_table(gw.toc);
  clear_playback(gw.irc);
  gw.irc.replay_queue.clear();
  gw.toc.pacing.queue.clear();
  gw.toc.toc_buffer.clear();
  gw.irc.irc_buffer.clear();
  gw.toc.server_buddies.clear();
  gw.toc.login_name.clear();
  text::wipe(gw.toc.roasted_password);
  gw.toc.aim_name.clear();
  gw.toc.away_message.clear();
  gw.irc.irc_nick.clear();
  gw.toc.signed_on = false;

  // Whatever closes while the components go must not reach the gateway.
  if (auto* socket = gw.toc.toc_socket) {
    socket->on_connect = nullptr;
    socket->on_read = nullptr;
    socket->on_disconnect = nullptr;
    socket->on_error = nullptr;
  }
  if (auto* listener = gw.irc.irc_listener) {
    listener->on_accept = nullptr;
    listener->on_client_read = nullptr;
    listener->on_client_closed = nullptr;
  }
  for (platform::Timer* timer :
       {gw.toc.init_done_timer, gw.toc.auto_reply_timer, gw.toc.signon_timer, gw.toc.pacing_timer,
        gw.toc.idle_timer, gw.irc.replay_timer, gw.startup_timer})
    if (timer) timer->on_timer = nullptr;

  // Then the components, the last made first, and the plug-in object, and with it the items,
  // the page, its form and controls. The entry points answer 0 from here on.
  TMyPlugin* plugin = plugin_instance;
  plugin_instance = nullptr;
  forget_components(gw);
  gw.components.destroy_all();
  delete plugin;
  gw.page_bitmap.reset();
}
