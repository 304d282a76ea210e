#pragma once
// The preference page's windows and controls: real ones on win32; the models of platform/gui.h
// over window records without a screen elsewhere, made only when a page is first wanted.
#include <memory>

#include "platform/gui.h"
#include "platform/headless_windows.h"
#include "platform/windows.h"

namespace platform {

// The caller owns what is made, normally by adopting it into a form.
class PageUi {
 public:
  virtual ~PageUi() = default;
  virtual WindowManager& windows() = 0;
  virtual std::unique_ptr<Form> create_form() { return std::make_unique<Form>(windows()); }
  virtual std::unique_ptr<GroupBox> create_group_box() { return std::make_unique<GroupBox>(); }
  virtual std::unique_ptr<Label> create_label() { return std::make_unique<Label>(); }
  virtual std::unique_ptr<Edit> create_edit() { return std::make_unique<Edit>(); }
  virtual std::unique_ptr<Button> create_button() { return std::make_unique<Button>(); }
  virtual std::unique_ptr<CheckBox> create_check_box() { return std::make_unique<CheckBox>(); }
  // Whether this part lasts only while a host shows a page: a page made from it then gives
  // up its form when the host hides or removes it, and makes it again at the next show.
  virtual bool only_while_shown() const { return false; }
};

// The models with headless window records: what the posix and sim backends hand out.
class HeadlessPageUi final : public PageUi {
 public:
  WindowManager& windows() override { return windows_; }
  bool only_while_shown() const override { return true; }

 private:
  HeadlessWindowManager windows_;
};

}  // namespace platform
