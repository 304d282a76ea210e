#pragma once
// The plug-in object: the host's events arrive here (through plugin_main), are dispatched by
// name, and reach the items the object owns.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/guard.h"
#include "platform/platform.h"
#include "plugin/host_records.h"
#include "plugin/managed_list.h"

// The plug-in's identity and what "load" told it. The five char fields, in this order, are
// the image that "load" copies into the host's record.
struct TPluginInfo {
  std::string settings_dir;  // from "load"; the settings file name is appended to it directly
  std::string host_text;     // from "load"; not used further
  THostCallback callback = nullptr;  // null until "load"
  char guid[128] = {};
  char identity_1[256] = {};
  char identity_2[256] = {};
  char version_text[64] = {};
  char identity_3[1024] = {};
};

class TPlugin {
 public:
  // The identity texts in the order the start-up has them, the interface version that
  // plugin_version reports, and the platform whose window functions and message loop the
  // preference pages use (not owned; it must outlive the object).
  TPlugin(std::string_view guid, std::string_view identity_1, std::string_view version_text,
          std::string_view identity_2, std::string_view identity_3, std::int32_t version,
          platform::Platform& platform);
  TPlugin(const TPlugin&) = delete;
  TPlugin& operator=(const TPlugin&) = delete;

  // The host's events, in the order the host's table has them.
  virtual std::int32_t Load(TLoadRecord* record);
  virtual std::int32_t InitialLoad();
  virtual std::int32_t Start();
  virtual std::int32_t Stop();
  virtual std::int32_t Reserved();  // reached by no event
  virtual std::int32_t Unload();
  virtual std::int32_t PrefsShow(TPrefsShowRecord* record);
  virtual std::int32_t PrefsAction(TPrefsActionRecord* record);
  virtual std::int32_t OtherEvent(const char* event, void* data);
  // Entry of the alert callback; `source` names the callback ("systray").
  virtual std::int32_t SystrayEvent(const char* source, void* a1, void* a2, const char* a3,
                                    const char* a4, void* a5);
  // The dispatcher behind plugin_main.
  virtual std::int32_t HandleEvent(const char* event, void* data);
  // Asks the host to allow (true) or suppress (false) redrawing its list; true when the host
  // answers 0.
  virtual bool ListSuppressRedraw(bool allow);
  // Entry of the broadcast callback, with all its arguments.
  virtual std::int32_t MessageBroadcast(void* a1, void* a2, const char* name, void* a4, void* a5);
  // "alert_create" / "alert_destroy" routing to the tray alerts.
  virtual std::int32_t AlertCreate(void* a1, void* a2, const char* a3, const char* a4, void* a5);
  virtual std::int32_t AlertDestroy(void* a1, void* a2, const char* a3, const char* a4, void* a5);

  // Destroys the items, the last first, while the GUID and the callback are still there for
  // the requests they send on their way out.
  virtual ~TPlugin();

  const std::string& GetGuid() const { return guid; }
  // Behind the preference dialog procedure: routes a window's message to its page.
  std::intptr_t DialogMessage(platform::WindowHandle window, unsigned message,
                              std::uintptr_t wparam, std::intptr_t lparam);
  // A modeless dialog from the named template of the plug-in's module, placed into `parent`
  // and announced to the host ("dialogAdd").
  platform::WindowHandle CreatePageDialog(const char* template_name, platform::WindowHandle parent);
  // "dialogRemove" for the window, then the window is destroyed.
  void RemovePageDialog(platform::WindowHandle window);

  // One request to the host through the callback of "load", with our GUID first. 0 while the
  // host has not handed over its callback.
  std::int32_t SendRequest(const char* request, void* data);
  // The host has handed over its callback: only then is a request really made, so an item
  // that would start before it stays unstarted and tries again at the next "start".
  bool HasHost() const { return info.callback != nullptr; }
  // "dialogAdd" / "dialogRemove" with a record holding `window`.
  void SendDialogRequest(const char* request, platform::WindowHandle window);

  TPluginInfo info;
  // "load" has arrived: the settings directory is known from here on.
  bool loaded = false;
  // Runs at the end of every "load"; the gateway's start-up hooks its settings load here.
  std::function<void()> on_loaded;
  std::unique_ptr<TPIItemsList> items;
  std::int32_t version;
  std::string guid;  // the first argument of every request
  platform::Platform* platform;
};

// The program's plug-in class.
class TMyPlugin : public TPlugin {
 public:
  using TPlugin::TPlugin;
};

// The one plug-in object of a loaded library; null before the start-up creates it and after
// the library's unload has destroyed it. The exports and the callbacks handed to the host
// reach the object only through it.
extern TMyPlugin* plugin_instance;

// Runs an entry point of the host interface so that nothing escapes it: an exception is
// reported to the plug-in's platform and the host gets 0.
template <class F>
std::int32_t guarded_entry(F&& body) noexcept {
  std::int32_t result = 0;
  platform::guard(
      [](std::string_view what) {
        if (plugin_instance && plugin_instance->platform)
          plugin_instance->platform->report_error(what);
      },
      [&] { result = body(); });
  return result;
}
