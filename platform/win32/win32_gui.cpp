#include "platform/win32/win32_gui.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_windows.h"

namespace platform::win32 {

namespace {

// A bitmap resource of the module, as a DIB section: the host gets the HBITMAP itself.
class Win32Bitmap final : public Bitmap {
 public:
  explicit Win32Bitmap(HBITMAP bitmap) : bitmap_(bitmap) {}
  ~Win32Bitmap() override { DeleteObject(bitmap_); }
  std::uintptr_t handle() const override { return reinterpret_cast<std::uintptr_t>(bitmap_); }

 private:
  HBITMAP bitmap_;
};

}  // namespace

struct Win32Gui::Impl {
  explicit Impl(Platform& platform) : gui(platform) {}
  GuiContext gui;
  Win32WindowManager windows;
};

Win32Gui::Win32Gui(Platform& platform) : impl_(std::make_unique<Impl>(platform)) {}
Win32Gui::~Win32Gui() = default;

WindowManager& Win32Gui::windows() { return impl_->windows; }

std::unique_ptr<Form> Win32Gui::create_form() { return make_form(impl_->gui, impl_->windows); }
std::unique_ptr<GroupBox> Win32Gui::create_group_box() { return make_group_box(impl_->gui); }
std::unique_ptr<Label> Win32Gui::create_label() { return make_label(impl_->gui); }
std::unique_ptr<Edit> Win32Gui::create_edit() { return make_edit(impl_->gui); }
std::unique_ptr<Button> Win32Gui::create_button() { return make_button(impl_->gui); }
std::unique_ptr<CheckBox> Win32Gui::create_check_box() { return make_check_box(impl_->gui); }

std::unique_ptr<Bitmap> Win32Gui::load_bitmap(const std::string& name,
                                              std::span<const std::uint8_t> /*embedded*/) {
  const auto bitmap = static_cast<HBITMAP>(
      LoadImageA(own_module(), name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bitmap) return nullptr;
  auto result = std::make_unique<Win32Bitmap>(bitmap);
  DIBSECTION dib{};
  if (GetObjectA(bitmap, sizeof dib, &dib) == sizeof dib && dib.dsBm.bmBits) {
    result->width = dib.dsBm.bmWidth;
    result->height = dib.dsBm.bmHeight;
    result->bits_per_pixel = dib.dsBm.bmBitsPixel;
    // A bottom-up DIB section keeps its rows as the file does.
    const auto* bits = static_cast<const std::uint8_t*>(dib.dsBm.bmBits);
    const std::size_t size = static_cast<std::size_t>(dib.dsBm.bmWidthBytes) *
                             static_cast<std::size_t>(dib.dsBm.bmHeight);
    result->pixels.assign(bits, bits + size);
  }
  return result;
}

}  // namespace platform::win32
