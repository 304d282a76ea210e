#pragma once
// The page's controls as real windows. Each control is its model (platform/gui.h) plus a
// native window that mirrors the model's state from the moment the window of the form it sits
// in is made; until then, and after its window has gone, the model alone holds the state.
// The parent windows (the form's window and the group boxes) hand their children's commands,
// colours and cursor requests to the child's control.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui.h"
#include "platform/windows.h"

namespace platform {
class Platform;
}

namespace platform::win32 {

class NativeControl;

// What the controls of one GUI share: the platform that runs their handlers, the font, and
// every control in the order in which it was created, which is the order of the windows and
// so of the tab stops.
class GuiContext {
 public:
  explicit GuiContext(Platform& platform) : platform_(platform) {}
  GuiContext(const GuiContext&) = delete;
  GuiContext& operator=(const GuiContext&) = delete;

  Platform& platform() const { return platform_; }
  HFONT font() const;
  int next_id() { return next_id_++; }

  void enroll(NativeControl& control) { controls_.push_back(&control); }
  void withdraw(NativeControl& control);
  // Makes the windows of the controls whose parent is `parent`, in their order of creation.
  void create_children(const Control& parent, HWND parent_window);
  // Lets go of those windows (see NativeControl::release).
  void release_children(const Control& parent, bool window_going);
  // Puts the labels inside `parent` where the toolkit has them: under the other controls,
  // each later label over the earlier ones.
  void stack_labels(const Control& parent);

 private:
  Platform& platform_;
  std::vector<NativeControl*> controls_;
  int next_id_ = 1000;
};

// The native half of a control.
class NativeControl {
 public:
  NativeControl(GuiContext& gui, Control& model);
  virtual ~NativeControl();
  NativeControl(const NativeControl&) = delete;
  NativeControl& operator=(const NativeControl&) = delete;

  Control& model() const { return model_; }
  HWND window() const { return window_; }

  // Makes the window inside `parent` with the model's whole state, then its children's.
  void create(HWND parent);
  // Lets go of the window, its children's first, keeping what the user typed in the model.
  // `window_going`: the window is being destroyed already (its parent went), so it is only
  // forgotten.
  void release(bool window_going);

  // From the parent's window procedure. Handlers of the model run through Platform::guarded.
  virtual void command(WORD /*code*/) {}
  // WM_CTLCOLORSTATIC: true with the brush in `result` when the control picks its colours.
  virtual bool color(HDC /*dc*/, LRESULT& /*result*/) { return false; }
  // WM_SETCURSOR over the control: true when it set its own cursor.
  virtual bool set_cursor() { return false; }
  // A label: in the toolkit it is drawn on its parent rather than being a window of its own.
  virtual bool drawn_on_parent() const { return false; }

 protected:
  virtual const char* window_class() const = 0;
  virtual DWORD own_style() const = 0;
  virtual DWORD ex_style() const { return 0; }
  // The model's text as the window shows it.
  virtual std::string window_text() const = 0;
  virtual void after_create() {}
  virtual void before_release() {}
  // Mirrors one change of the model onto the window (or makes or drops the window when the
  // parent changed).
  void mirror(Control::Change what);
  virtual void mirror_more(Control::Change /*what*/) {}
  void apply_style();
  void run_guarded(void (*action)(Control&));

  GuiContext& gui_;

 private:
  DWORD full_style() const;
  HWND parent_window() const;

  Control& model_;
  HWND window_ = nullptr;
};

// A model with its native half; the concrete controls release their windows in their own
// destructors, where their overrides still run.
template <class Model>
class Native : public Model, public NativeControl {
 public:
  explicit Native(GuiContext& gui) : NativeControl(gui, static_cast<Control&>(*this)) {}

 protected:
  void changed(Control::Change what) override { mirror(what); }
  std::string window_text() const override { return this->text_; }
  // The controls it owns go first, then its own window.
  void finish() {
    this->destroy_owned();
    release(false);
  }
};

std::unique_ptr<Form> make_form(GuiContext& gui, WindowManager& windows);
std::unique_ptr<GroupBox> make_group_box(GuiContext& gui);
std::unique_ptr<Label> make_label(GuiContext& gui);
std::unique_ptr<Edit> make_edit(GuiContext& gui);
std::unique_ptr<Button> make_button(GuiContext& gui);
std::unique_ptr<CheckBox> make_check_box(GuiContext& gui);

// The native window of a control made here; nullptr while it has none (or for another kind of
// control).
HWND native_window(const Control& control);

// What a window of ours (a form's window, a group box) does with the messages its child
// controls send it and with its own end. True when the message was handled, with its result.
bool handle_parent_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                           LRESULT& result);

}  // namespace platform::win32
