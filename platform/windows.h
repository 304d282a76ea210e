#pragma once
// The handful of window functions the preference pages use, shaped after the Win32 calls of
// the same names. The posix and sim backends keep headless window records; a win32 backend
// forwards to the real functions.
#include <cstdint>
#include <string>

namespace platform {

// Window and dialog procedures use the Windows convention on 32-bit Windows.
#if defined(_WIN32) && !defined(_WIN64)
#define PLATFORM_WINAPI __stdcall
#else
#define PLATFORM_WINAPI
#endif

using WindowHandle = std::uintptr_t;  // 0 means none
using DialogProc = std::intptr_t(PLATFORM_WINAPI*)(WindowHandle window, unsigned message,
                                                   std::uintptr_t wparam, std::intptr_t lparam);

// Win32 values, so the callers read as they would on Windows.
constexpr unsigned kSwpNoSize = 0x0001;
constexpr unsigned kSwpNoMove = 0x0002;
constexpr unsigned kSwpNoZOrder = 0x0004;
constexpr int kSwHide = 0;
constexpr int kSwShow = 5;
constexpr unsigned kWmInitDialog = 0x0110;

struct WindowState {
  WindowHandle parent = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool visible = false;
  std::string template_name;  // empty for windows that are not dialogs
  DialogProc dialog_proc = nullptr;
};

class WindowManager {
 public:
  virtual ~WindowManager() = default;
  virtual WindowHandle desktop_window() = 0;
  // A plain top-level or child window (a form's window).
  virtual WindowHandle create_window(WindowHandle parent, int width, int height) = 0;
  // A modeless dialog from the named template of the plug-in's module; sends WM_INITDIALOG
  // to `proc` with `param` before it returns. 0 when it cannot be made.
  virtual WindowHandle create_dialog_param(const std::string& template_name, WindowHandle parent,
                                           DialogProc proc, std::intptr_t param) = 0;
  virtual bool set_window_pos(WindowHandle window, WindowHandle insert_after, int x, int y, int cx,
                              int cy, unsigned flags) = 0;
  virtual bool show_window(WindowHandle window, int command) = 0;
  virtual bool set_parent(WindowHandle window, WindowHandle parent) = 0;
  virtual bool destroy_window(WindowHandle window) = 0;
  // nullptr for a handle that does not (or no longer) exist.
  virtual const WindowState* window(WindowHandle window) const = 0;
};

}  // namespace platform
