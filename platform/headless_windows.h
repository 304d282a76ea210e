#pragma once
// Window records without a screen: what the posix and sim backends hand out as windows().
#include <map>

#include "platform/windows.h"

namespace platform {

class HeadlessWindowManager : public WindowManager {
 public:
  WindowHandle desktop_window() override { return kDesktop; }
  WindowHandle create_window(WindowHandle parent, int width, int height) override;
  WindowHandle create_dialog_param(const std::string& template_name, WindowHandle parent,
                                   DialogProc proc, std::intptr_t param) override;
  bool set_window_pos(WindowHandle window, WindowHandle insert_after, int x, int y, int cx, int cy,
                      unsigned flags) override;
  bool show_window(WindowHandle window, int command) override;
  bool set_parent(WindowHandle window, WindowHandle parent) override;
  bool destroy_window(WindowHandle window) override;
  const WindowState* window(WindowHandle window) const override;

  static constexpr WindowHandle kDesktop = 0x10010;

 private:
  std::map<WindowHandle, WindowState> windows_;
  WindowHandle next_ = 0x20000;
};

}  // namespace platform
