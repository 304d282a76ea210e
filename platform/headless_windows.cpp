#include "platform/headless_windows.h"

#include <vector>

namespace platform {

WindowHandle HeadlessWindowManager::create_window(WindowHandle parent, int width, int height) {
  const WindowHandle handle = next_++;
  WindowState& state = windows_[handle];
  state.parent = parent;
  state.width = width;
  state.height = height;
  return handle;
}

WindowHandle HeadlessWindowManager::create_dialog_param(const std::string& template_name,
                                                        WindowHandle parent, DialogProc proc,
                                                        std::intptr_t param) {
  if (template_name.empty()) return 0;
  const WindowHandle handle = create_window(parent, 0, 0);
  WindowState& state = windows_[handle];
  state.template_name = template_name;
  state.dialog_proc = proc;
  if (proc) proc(handle, kWmInitDialog, 0, param);
  return handle;
}

bool HeadlessWindowManager::set_window_pos(WindowHandle window, WindowHandle /*insert_after*/,
                                           int x, int y, int cx, int cy, unsigned flags) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return false;
  if (!(flags & kSwpNoMove)) {
    it->second.x = x;
    it->second.y = y;
  }
  if (!(flags & kSwpNoSize)) {
    it->second.width = cx;
    it->second.height = cy;
  }
  return true;
}

bool HeadlessWindowManager::show_window(WindowHandle window, int command) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return false;
  const bool was_visible = it->second.visible;
  it->second.visible = command != kSwHide;
  return was_visible;
}

bool HeadlessWindowManager::set_parent(WindowHandle window, WindowHandle parent) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return false;
  it->second.parent = parent;
  return true;
}

bool HeadlessWindowManager::destroy_window(WindowHandle window) {
  if (windows_.erase(window) != 1) return false;
  // The children go with it, as on Windows.
  std::vector<WindowHandle> children;
  for (const auto& [handle, state] : windows_)
    if (state.parent == window) children.push_back(handle);
  for (WindowHandle child : children) destroy_window(child);
  return true;
}

const WindowState* HeadlessWindowManager::window(WindowHandle window) const {
  if (window == kDesktop) {
    static const WindowState desktop{0, 0, 0, 1024, 768, true, {}, nullptr};
    return &desktop;
  }
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

}  // namespace platform
