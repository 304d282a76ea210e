#include "plugin/alerts.h"

#include <cstring>

#include "plugin/plugin.h"

// --- TSystrayAlert ---

TSystrayAlert::TSystrayAlert(std::string_view text, std::string_view second_text,
                             std::int32_t param_1, std::int32_t param_2, std::int32_t param_3,
                             TPlugin* plugin)
    : TAlert(plugin),
      text(text),
      second_text(second_text),
      param_1(param_1),
      param_2(param_2),
      param_3(param_3) {
  id = -1;
  user_data = this;
}

TSystrayAlert::~TSystrayAlert() { TSystrayAlert::Stop(); }

void TSystrayAlert::Start() {
  if (started || !plugin->HasHost()) return;
  TSystrayAlertRecord record;
  init_record(record);
  record.text = text.c_str();
  record.second_text = second_text.c_str();
  record.param_1 = param_1;
  record.param_2 = param_2;
  record.param_3 = param_3;
  record.callback = alert_callback;
  record.user_data = user_data;
  // Started before the request: the host may report back on the alert from inside it.
  started = true;
  id = plugin->SendRequest("systraySetAlert", &record);
}

void TSystrayAlert::Stop() {}

std::int32_t TSystrayAlert::OnAlertDestroy(void*, void*, const char*, void*) {
  started = false;
  return 0;
}

std::int32_t TSystrayAlert::OnAlertCreate(void*, void*, const char*, void*) { return 0; }

// --- TBroadcastAlert ---

TBroadcastAlert::~TBroadcastAlert() { TBroadcastAlert::Stop(); }

void TBroadcastAlert::Start() {
  if (started || !plugin->HasHost()) return;
  started = true;
  TBroadcastRecord record;
  init_record(record);
  record.id = 0;
  record.callback = broadcast_callback;
  record.user_data = user_data;
  id = plugin->SendRequest("messageBroadcastEnable", &record);
}

void TBroadcastAlert::Stop() {
  if (!started) return;
  started = false;
  TBroadcastRecord record;
  init_record(record);
  record.id = id;
  plugin->SendRequest("messageBroadcastDisable", &record);
}

std::int32_t TBroadcastAlert::OnBroadcast(void*, void*, void*, void*) { return 0; }

// --- the callbacks handed to the host ---

std::int32_t GL_CDECL alert_callback(void* a1, void* a2, const char* event, const char* text,
                                     void* user_data) {
  if (!plugin_instance) return 0;
  return guarded_entry(
      [&] { return plugin_instance->SystrayEvent("systray", a1, a2, event, text, user_data); });
}

std::int32_t GL_CDECL broadcast_callback(void* a1, void* a2, const char* name, void* a4, void* a5) {
  if (!plugin_instance || !name || std::strcmp(name, "message_broadcast") != 0) return 0;
  guarded_entry([&] { return plugin_instance->MessageBroadcast(a1, a2, name, a4, a5); });
  return 0;
}

// --- the gateway's tray alert ---

void RaiseTrayAlert(const std::string& title, const std::string& text) {
  TPlugin* plugin = plugin_instance;
  if (!plugin) return;
  // The host may still hand an alert's user data back, so none is freed while the plug-in
  // lives; and an item is never removed here, since a walk over the items may be under way
  // (the count read once, the entries by index). Past the bound the least recently raised
  // alert is taken over in its place instead.
  int kept = 0;
  std::uint64_t latest = 0;
  TSystrayAlert* oldest = nullptr;
  for (std::int32_t i = 0; i < plugin->items->Count(); ++i) {
    auto* alert = dynamic_cast<TSystrayAlert*>(plugin->items->Get(i));
    if (!alert || alert->raised == 0) continue;
    ++kept;
    if (alert->raised > latest) latest = alert->raised;
    if (!oldest || alert->raised < oldest->raised) oldest = alert;
  }
  TSystrayAlert* alert = nullptr;
  if (kept < kMaxTrayAlerts) {
    alert = new TSystrayAlert(title + " - " + text, "", 1, 0, 0, plugin);
    plugin->items->Add(alert);  // owned by the plug-in from here on
  } else {
    alert = oldest;
    alert->text = title + " - " + text;
    alert->id = -1;
    alert->started = false;
  }
  alert->raised = latest + 1;
  alert->Start();
}
