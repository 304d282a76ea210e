#include "platform/win32/win32_windows.h"

#include "platform/win32/win32_controls.h"

namespace platform::win32 {

namespace {

constexpr const char* kFormClass = "GatelinkForm";

// Every window manager of the module shares the one class; the last one out unregisters it,
// as a DLL must before it is unloaded (the class's window procedure lives in the DLL).
int g_form_class_users = 0;

LRESULT CALLBACK form_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    LRESULT result = 0;
    if (handle_parent_message(window, message, wparam, lparam, result)) return result;
  } catch (...) {
    // Nothing may leave a window procedure; the handlers report their own failures.
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

bool use_form_class() {
  if (g_form_class_users == 0) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = form_proc;
    wc.hInstance = own_module();
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  }
  ++g_form_class_users;
  return true;
}

void release_form_class() {
  if (--g_form_class_users == 0) UnregisterClassA(kFormClass, own_module());
}

bool is_desktop(HWND window) { return !window || window == GetDesktopWindow(); }

// The window's rectangle relative to its parent's client area (the screen for a top-level
// window).
RECT rect_in_parent(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const HWND parent = GetAncestor(window, GA_PARENT);
  if (!is_desktop(parent))
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace

HINSTANCE own_module() {
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&own_module), &module);
  return module;
}

Win32WindowManager::~Win32WindowManager() {
  if (class_registered_) release_form_class();
}

WindowHandle Win32WindowManager::desktop_window() { return to_handle(GetDesktopWindow()); }

WindowHandle Win32WindowManager::create_window(WindowHandle parent, int width, int height) {
  if (!class_registered_) {
    if (!use_form_class()) return 0;
    class_registered_ = true;
  }
  const HWND parent_window = to_hwnd(parent);
  const bool child = !is_desktop(parent_window);
  const DWORD style = (child ? WS_CHILD : WS_POPUP) | WS_CLIPCHILDREN;
  // The dialog manager of the host's preferences window tabs into the page's controls.
  const HWND window = CreateWindowExA(WS_EX_CONTROLPARENT, kFormClass, "", style, 0, 0, width,
                                      height, parent_window, nullptr, own_module(), nullptr);
  return to_handle(window);
}

WindowHandle Win32WindowManager::create_dialog_param(const std::string& template_name,
                                                     WindowHandle parent, DialogProc proc,
                                                     std::intptr_t param) {
  if (template_name.empty()) return 0;
  const HWND parent_window = to_hwnd(parent);
  // The procedure has DLGPROC's shape (see platform/windows.h): a window handle and LPARAM
  // are pointer-sized integers there. The cast goes by way of the generic function type.
  const auto dialog_proc = reinterpret_cast<DLGPROC>(reinterpret_cast<void (*)()>(proc));
  const HWND dialog =
      CreateDialogParamA(own_module(), template_name.c_str(),
                         is_desktop(parent_window) ? nullptr : parent_window, dialog_proc, param);
  if (!dialog) return 0;
  dialogs_[dialog] = DialogRecord{template_name, proc};
  return to_handle(dialog);
}

bool Win32WindowManager::set_window_pos(WindowHandle window, WindowHandle insert_after, int x,
                                        int y, int cx, int cy, unsigned flags) {
  return SetWindowPos(to_hwnd(window), to_hwnd(insert_after), x, y, cx, cy, flags) != FALSE;
}

bool Win32WindowManager::show_window(WindowHandle window, int command) {
  return ShowWindow(to_hwnd(window), command) != FALSE;
}

bool Win32WindowManager::set_parent(WindowHandle window, WindowHandle parent) {
  const HWND hwnd = to_hwnd(window);
  if (!IsWindow(hwnd)) return false;
  const HWND new_parent = to_hwnd(parent);
  const RECT place = rect_in_parent(hwnd);
  const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  if (is_desktop(new_parent)) {
    // The style changes after SetParent on the way out, before it on the way in: the window is
    // never a child of the desktop nor a pop-up inside another window.
    SetLastError(ERROR_SUCCESS);
    if (!SetParent(hwnd, nullptr) && GetLastError() != ERROR_SUCCESS) return false;
    SetWindowLongA(hwnd, GWL_STYLE, (style & ~WS_CHILD) | WS_POPUP);
  } else {
    SetWindowLongA(hwnd, GWL_STYLE, (style & ~WS_POPUP) | WS_CHILD);
    SetLastError(ERROR_SUCCESS);
    if (!SetParent(hwnd, new_parent) && GetLastError() != ERROR_SUCCESS) {
      SetWindowLongA(hwnd, GWL_STYLE, style);
      return false;
    }
  }
  SetWindowPos(hwnd, nullptr, place.left, place.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return true;
}

bool Win32WindowManager::destroy_window(WindowHandle window) {
  const HWND hwnd = to_hwnd(window);
  dialogs_.erase(hwnd);
  states_.erase(hwnd);
  return DestroyWindow(hwnd) != FALSE;
}

const WindowState* Win32WindowManager::window(WindowHandle window) const {
  const HWND hwnd = to_hwnd(window);
  if (!hwnd || !IsWindow(hwnd)) {
    states_.erase(hwnd);
    dialogs_.erase(hwnd);
    return nullptr;
  }
  WindowState& state = states_[hwnd];
  state = WindowState{};
  if (hwnd != GetDesktopWindow()) state.parent = to_handle(GetAncestor(hwnd, GA_PARENT));
  const RECT rect = rect_in_parent(hwnd);
  state.x = rect.left;
  state.y = rect.top;
  state.width = rect.right - rect.left;
  state.height = rect.bottom - rect.top;
  state.visible = (GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
  if (auto it = dialogs_.find(hwnd); it != dialogs_.end()) {
    state.template_name = it->second.template_name;
    state.dialog_proc = it->second.proc;
  }
  return &state;
}

}  // namespace platform::win32
