// How the host's reports on alerts find their alert objects.

#include "plugin/alerts.h"
#include "plugin/plugin.h"

namespace {

// Every tray alert whose user data is `a5` and whose second text is `a4` gets `hook`; the
// last match's result is returned. Only the entries there when the walk begins are visited.
template <class Hook>
std::int32_t route_to_tray_alerts(TPIItemsList& items, const char* a4, void* a5, Hook hook) {
  std::int32_t result = 0;
  const std::int32_t count = items.Count();
  for (std::int32_t i = 0; i < count && i < items.Count(); ++i) {
    auto* alert = dynamic_cast<TSystrayAlert*>(items.Get(i));
    if (!alert) continue;
    if (alert->user_data != a5 || alert->second_text != text_or_empty(a4)) continue;
    result = hook(*alert);
  }
  return result;
}

}  // namespace

std::int32_t TPlugin::SystrayEvent(const char* source, void* a1, void* a2, const char* a3,
                                   const char* a4, void* a5) {
  if (!texts_equal(source, "systray")) return 0;
  if (texts_equal(a3, "alert_destroy")) return AlertDestroy(a1, a2, a3, a4, a5);
  if (texts_equal(a3, "alert_create")) return AlertCreate(a1, a2, a3, a4, a5);
  return 0;
}

std::int32_t TPlugin::AlertCreate(void* a1, void* a2, const char* /*a3*/, const char* a4,
                                  void* a5) {
  return route_to_tray_alerts(
      *items, a4, a5, [&](TSystrayAlert& alert) { return alert.OnAlertCreate(a1, a2, a4, a5); });
}

std::int32_t TPlugin::AlertDestroy(void* a1, void* a2, const char* /*a3*/, const char* a4,
                                   void* a5) {
  return route_to_tray_alerts(
      *items, a4, a5, [&](TSystrayAlert& alert) { return alert.OnAlertDestroy(a1, a2, a4, a5); });
}

std::int32_t TPlugin::MessageBroadcast(void* a1, void* a2, const char* /*name*/, void* a4,
                                       void* a5) {
  const std::int32_t count = items->Count();
  for (std::int32_t i = 0; i < count && i < items->Count(); ++i)
    if (auto* item = dynamic_cast<TBroadcastAlert*>(items->Get(i)))
      item->OnBroadcast(a1, a2, a4, a5);
  return 0;
}
