#pragma once
// The window functions of the preference pages on real windows, and the module whose
// resources (dialog templates, bitmaps) and window classes the plug-in uses.
#include <windows.h>

#include <map>
#include <string>

#include "platform/windows.h"

namespace platform::win32 {

// The module this code is linked into: the plug-in's DLL, or a program that links it in.
HINSTANCE own_module();

inline HWND to_hwnd(WindowHandle handle) { return reinterpret_cast<HWND>(handle); }
inline WindowHandle to_handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

class Win32WindowManager final : public WindowManager {
 public:
  Win32WindowManager() = default;
  ~Win32WindowManager() override;
  Win32WindowManager(const Win32WindowManager&) = delete;
  Win32WindowManager& operator=(const Win32WindowManager&) = delete;

  WindowHandle desktop_window() override;
  // A form's window: a borderless pop-up owned by `parent` when that is the desktop (or 0),
  // else a child of `parent`.
  WindowHandle create_window(WindowHandle parent, int width, int height) override;
  WindowHandle create_dialog_param(const std::string& template_name, WindowHandle parent,
                                   DialogProc proc, std::intptr_t param) override;
  bool set_window_pos(WindowHandle window, WindowHandle insert_after, int x, int y, int cx, int cy,
                      unsigned flags) override;
  bool show_window(WindowHandle window, int command) override;
  // Between the desktop (or 0) and a real parent the window also turns from a pop-up into a
  // child and back. It keeps its position relative to its parent.
  bool set_parent(WindowHandle window, WindowHandle parent) override;
  bool destroy_window(WindowHandle window) override;
  // Read back from the window itself: its parent, its rectangle relative to the parent's
  // client area, its own visible flag.
  const WindowState* window(WindowHandle window) const override;

 private:
  struct DialogRecord {
    std::string template_name;
    DialogProc proc = nullptr;
  };
  bool class_registered_ = false;
  mutable std::map<HWND, DialogRecord> dialogs_;
  mutable std::map<HWND, WindowState> states_;
};

}  // namespace platform::win32
