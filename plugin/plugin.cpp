#include "plugin/plugin.h"

#include <cstring>

#include "plugin/items.h"

TMyPlugin* plugin_instance = nullptr;

TPlugin::TPlugin(std::string_view guid_text, std::string_view identity_1,
                 std::string_view version_text, std::string_view identity_2,
                 std::string_view identity_3, std::int32_t version, platform::Platform& platform)
    : info(), version(version), guid(guid_text), platform(&platform) {
  fixed_copy(info.guid, guid_text);
  fixed_copy(info.identity_1, identity_1);
  fixed_copy(info.identity_2, identity_2);
  fixed_copy(info.version_text, version_text);
  fixed_copy(info.identity_3, identity_3);
  items = std::make_unique<TPIItemsList>();
}

TPlugin::~TPlugin() {
  if (items) items->Clear();
  items.reset();
}

std::int32_t TPlugin::HandleEvent(const char* event, void* data) {
  const char* name = text_or_empty(event);
  const auto is = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
  if (is("prefsShow")) return data ? PrefsShow(static_cast<TPrefsShowRecord*>(data)) : 0;
  if (is("prefsAction")) return data ? PrefsAction(static_cast<TPrefsActionRecord*>(data)) : 0;
  // "stop" and "unload" may come while a handler of ours sits in a wait (the host's own
  // message loop runs inside it): the request makes every such wait end at once instead of
  // pacing out what is left. A load or start makes the plug-in work again.
  if (is("stop")) {
    platform->request_stop();
    return Stop();
  }
  if (is("load")) {
    platform->clear_stop();
    return data ? Load(static_cast<TLoadRecord*>(data)) : 0;
  }
  if (is("initialLoad")) return InitialLoad();
  if (is("start")) {
    platform->clear_stop();
    return Start();
  }
  if (is("unload")) {
    platform->request_stop();
    return Unload();
  }
  return OtherEvent(event, data);
}

std::int32_t TPlugin::Load(TLoadRecord* record) {
  // The host's record gets the five fields whole, zero padding included, and nothing else.
  std::memcpy(record->guid, info.guid, sizeof info.guid);
  std::memcpy(record->identity_1, info.identity_1, sizeof info.identity_1);
  std::memcpy(record->identity_2, info.identity_2, sizeof info.identity_2);
  std::memcpy(record->version_text, info.version_text, sizeof info.version_text);
  std::memcpy(record->identity_3, info.identity_3, sizeof info.identity_3);
  // Copies: nothing of the host's record is kept beyond this call.
  info.settings_dir = text_or_empty(record->settings_dir);
  info.host_text = text_or_empty(record->host_text);
  info.callback = record->callback;
  loaded = true;
  if (on_loaded) {
    // A copy: the handler may replace itself.
    const std::function<void()> handler = on_loaded;
    handler();
  }
  return 0;
}

std::int32_t TPlugin::InitialLoad() { return 0; }

std::int32_t TPlugin::Start() {
  // Only the entries there when the walk begins: an item may append while it starts.
  const std::int32_t count = items->Count();
  for (std::int32_t i = 0; i < count && i < items->Count(); ++i)
    if (auto* item = dynamic_cast<TPIItem*>(items->Get(i))) item->Start();
  return 0;
}

std::int32_t TPlugin::Stop() {
  const std::int32_t count = items->Count();
  for (std::int32_t i = 0; i < count && i < items->Count(); ++i)
    if (auto* item = dynamic_cast<TPIItem*>(items->Get(i))) item->Stop();
  return 0;
}

std::int32_t TPlugin::Reserved() { return 0; }

std::int32_t TPlugin::Unload() { return 0; }

std::int32_t TPlugin::OtherEvent(const char* /*event*/, void* /*data*/) { return 0; }

bool TPlugin::ListSuppressRedraw(bool allow) {
  // The value itself travels in the data argument, not a pointer to it.
  const std::intptr_t value = allow ? 0 : 1;
  return SendRequest("listSuppressRedraw", reinterpret_cast<void*>(value)) == 0;
}

std::int32_t TPlugin::SendRequest(const char* request, void* data) {
  if (!info.callback) return 0;
  return info.callback(guid.c_str(), request, data);
}

void TPlugin::SendDialogRequest(const char* request, platform::WindowHandle window) {
  TDialogRecord record;
  init_record(record);
  record.window = window;
  SendRequest(request, &record);
}
