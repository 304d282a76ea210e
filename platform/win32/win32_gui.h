#pragma once
// The page's controls as real Win32 windows, the window functions of the preference pages,
// and bitmaps from the module's own resources: what the win32 platform hands out for its GUI.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/gui.h"
#include "platform/page_ui.h"
#include "platform/windows.h"

namespace platform {
class Platform;
}

namespace platform::win32 {

class Win32Gui final : public PageUi {
 public:
  // `platform` runs every handler a control's message leads to (Platform::guarded).
  explicit Win32Gui(Platform& platform);
  Win32Gui(const Win32Gui&) = delete;
  Win32Gui& operator=(const Win32Gui&) = delete;

  ~Win32Gui() override;
  WindowManager& windows() override;
  std::unique_ptr<Form> create_form() override;
  std::unique_ptr<GroupBox> create_group_box() override;
  std::unique_ptr<Label> create_label() override;
  std::unique_ptr<Edit> create_edit() override;
  std::unique_ptr<Button> create_button() override;
  std::unique_ptr<CheckBox> create_check_box() override;
  // The named bitmap resource of the module this code is linked into (LoadImageA, as a DIB
  // section); `embedded` is not needed here. nullptr when the module has no such bitmap.
  std::unique_ptr<Bitmap> load_bitmap(const std::string& name,
                                      std::span<const std::uint8_t> embedded);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::win32
