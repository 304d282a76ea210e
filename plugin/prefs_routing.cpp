// How the host's preference events reach the preference items and their pages.
#include "plugin/plugin.h"
#include "plugin/prefs_pages.h"

std::int32_t TPlugin::PrefsShow(TPrefsShowRecord* record) {
  std::int32_t result = 0;
  const std::int32_t count = items->Count();
  for (std::int32_t i = 0; i < count && i < items->Count(); ++i) {
    auto* pref = dynamic_cast<TPref*>(items->Get(i));
    if (!pref) continue;
    // Every matching item gets the record; the walk goes on to the end.
    if (pref->started && pref->GetTopName() == text_or_empty(record->top_name))
      result = pref->Show(record);
  }
  return result;
}

std::int32_t TPlugin::PrefsAction(TPrefsActionRecord* record) {
  std::int32_t result = 0;
  const std::int32_t count = items->Count();
  for (std::int32_t i = 0; i < count && i < items->Count(); ++i) {
    auto* pref = dynamic_cast<TPref*>(items->Get(i));
    if (pref && pref->started) result = pref->Action(record);
  }
  return result;
}

std::intptr_t TPlugin::DialogMessage(platform::WindowHandle window, unsigned message,
                                     std::uintptr_t wparam, std::intptr_t lparam) {
  // The first started preference item decides, whether or not one of its pages has the window.
  for (std::int32_t i = 0; i < items->Count(); ++i) {
    auto* pref = dynamic_cast<TPref*>(items->Get(i));
    if (pref && pref->started) return pref->DialogMessage(window, message, wparam, lparam);
  }
  return 0;
}

platform::WindowHandle TPlugin::CreatePageDialog(const char* template_name,
                                                 platform::WindowHandle parent) {
  const platform::WindowHandle window = platform->page_ui().windows().create_dialog_param(
      text_or_empty(template_name), parent, pref_dialog_proc, 0);
  SendDialogRequest("dialogAdd", window);
  return window;
}

void TPlugin::RemovePageDialog(platform::WindowHandle window) {
  SendDialogRequest("dialogRemove", window);
  platform->page_ui().windows().destroy_window(window);
}
