#include "platform/win32/win32_controls.h"

#include <algorithm>

#include "platform/platform.h"
#include "platform/win32/win32_windows.h"

namespace platform::win32 {

namespace {

// Window properties: the control behind a control's window, the form behind a form's window,
// and the original procedure of a subclassed group box.
constexpr const char* kControlProp = "Gatelink.Control";
constexpr const char* kFormProp = "Gatelink.Form";
constexpr const char* kBaseProcProp = "Gatelink.BaseProc";

NativeControl* control_of(HWND window) {
  if (!window) return nullptr;
  return static_cast<NativeControl*>(GetPropA(window, kControlProp));
}

// The texts break lines with a lone CR, which the window functions would not break at; the
// windows are given CR LF instead. The model keeps its bytes.
std::string with_crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) out.push_back('\n');
  }
  return out;
}

LRESULT CALLBACK group_box_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto base = reinterpret_cast<WNDPROC>(GetPropA(window, kBaseProcProp));
  try {
    LRESULT result = 0;
    if (handle_parent_message(window, message, wparam, lparam, result)) return result;
    if (message == WM_ERASEBKGND) {
      // A group box leaves its background alone; a child that moved or shrank would leave its
      // old pixels behind.
      RECT rect;
      GetClientRect(window, &rect);
      FillRect(reinterpret_cast<HDC>(wparam), &rect, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
  } catch (...) {
    // Nothing may leave a window procedure; the handlers report their own failures.
  }
  if (base) return CallWindowProcA(base, window, message, wparam, lparam);
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

// --- GuiContext ---

HFONT GuiContext::font() const { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

void GuiContext::withdraw(NativeControl& control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), &control), controls_.end());
}

void GuiContext::create_children(const Control& parent, HWND parent_window) {
  // A copy: making a window can enrol nothing, but a handler run meanwhile could destroy.
  const auto controls = controls_;
  for (NativeControl* control : controls) {
    if (std::find(controls_.begin(), controls_.end(), control) == controls_.end()) continue;
    if (control->model().parent() == &parent && !control->window()) control->create(parent_window);
  }
  stack_labels(parent);
}

void GuiContext::stack_labels(const Control& parent) {
  // Windows come in creation order from the top, which keeps the tab order; the labels then
  // go to the bottom one by one, the last created first, so that a later label (the link)
  // lies over an earlier one (the text it sits on) and takes the clicks there.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    NativeControl* control = *it;
    if (control->drawn_on_parent() && control->window() && control->model().parent() == &parent)
      SetWindowPos(control->window(), HWND_BOTTOM, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void GuiContext::release_children(const Control& parent, bool window_going) {
  const auto controls = controls_;
  for (NativeControl* control : controls) {
    if (std::find(controls_.begin(), controls_.end(), control) == controls_.end()) continue;
    if (control->model().parent() == &parent) control->release(window_going);
  }
}

// --- NativeControl ---

NativeControl::NativeControl(GuiContext& gui, Control& model) : gui_(gui), model_(model) {
  gui_.enroll(*this);
}

NativeControl::~NativeControl() { gui_.withdraw(*this); }

DWORD NativeControl::full_style() const {
  return WS_CHILD | (model_.visible() ? WS_VISIBLE : 0) | (model_.tab_stop() ? WS_TABSTOP : 0) |
         own_style();
}

HWND NativeControl::parent_window() const {
  Control* parent = model_.parent();
  if (!parent) return nullptr;
  if (auto* native = dynamic_cast<NativeControl*>(parent)) return native->window();
  if (auto* form = dynamic_cast<Form*>(parent))
    return form->has_handle() ? to_hwnd(form->handle()) : nullptr;
  return nullptr;
}

void NativeControl::create(HWND parent) {
  if (window_ || !parent) return;
  const int id = gui_.next_id();
  window_ =
      CreateWindowExA(ex_style(), window_class(), window_text().c_str(), full_style(),
                      model_.left(), model_.top(), model_.width(), model_.height(), parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), own_module(), nullptr);
  if (!window_) {
    gui_.platform().report_error("a control's window could not be made");
    return;
  }
  SetPropA(window_, kControlProp, this);
  SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(gui_.font()), FALSE);
  after_create();
  gui_.create_children(model_, window_);
}

void NativeControl::release(bool window_going) {
  if (!window_) return;
  gui_.release_children(model_, window_going);
  before_release();
  const HWND window = window_;
  window_ = nullptr;
  RemovePropA(window, kControlProp);
  if (!window_going && IsWindow(window)) DestroyWindow(window);
}

void NativeControl::apply_style() {
  const LONG visible = GetWindowLongA(window_, GWL_STYLE) & WS_VISIBLE;
  SetWindowLongA(window_, GWL_STYLE, static_cast<LONG>((full_style() & ~WS_VISIBLE)) | visible);
  SetWindowPos(window_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  InvalidateRect(window_, nullptr, TRUE);
}

void NativeControl::mirror(Control::Change what) {
  using Change = Control::Change;
  if (what == Change::parent) {
    const HWND parent = parent_window();
    if (window_ && parent)
      SetParent(window_, parent);
    else if (window_)
      release(false);
    else if (parent)
      create(parent);
    if (window_ && drawn_on_parent()) gui_.stack_labels(*model_.parent());
    return;
  }
  if (!window_) return;
  switch (what) {
    case Change::bounds:
      SetWindowPos(window_, nullptr, model_.left(), model_.top(), model_.width(), model_.height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
      InvalidateRect(window_, nullptr, TRUE);
      break;
    case Change::visibility:
      ShowWindow(window_, model_.visible() ? SW_SHOWNA : SW_HIDE);
      break;
    case Change::text:
      SetWindowTextA(window_, window_text().c_str());
      break;
    case Change::tab_stop:
    case Change::style:
      apply_style();
      break;
    case Change::font_color:
      InvalidateRect(window_, nullptr, TRUE);
      break;
    default:
      break;
  }
  mirror_more(what);
}

void NativeControl::run_guarded(void (*action)(Control&)) {
  Control* model = &model_;
  gui_.platform().guarded([model, action] { action(*model); });
}

namespace {

// --- the controls ---

class Win32GroupBox final : public Native<GroupBox> {
 public:
  using Native::Native;
  ~Win32GroupBox() override { finish(); }

 protected:
  const char* window_class() const override { return "BUTTON"; }
  DWORD own_style() const override { return BS_GROUPBOX | WS_CLIPCHILDREN; }
  DWORD ex_style() const override { return WS_EX_CONTROLPARENT; }
  void after_create() override {
    // The group box is the parent of the controls inside it: their notifications come here.
    const LONG_PTR base = GetWindowLongPtrA(window(), GWLP_WNDPROC);
    SetPropA(window(), kBaseProcProp, reinterpret_cast<HANDLE>(base));
    SetWindowLongPtrA(window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&group_box_proc));
  }
  void before_release() override {
    const HANDLE base = GetPropA(window(), kBaseProcProp);
    if (base) SetWindowLongPtrA(window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
    RemovePropA(window(), kBaseProcProp);
  }
};

class Win32Label final : public Native<Label> {
 public:
  using Native::Native;
  ~Win32Label() override { finish(); }

  void command(WORD code) override {
    if (code == STN_CLICKED) run_guarded([](Control& c) { static_cast<Label&>(c).click(); });
  }
  bool color(HDC dc, LRESULT& result) override {
    SetTextColor(dc, font_color());
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    return true;
  }
  bool drawn_on_parent() const override { return true; }
  bool set_cursor() override {
    if (cursor() != Cursor::hand) return false;
    SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND)));
    return true;
  }

 protected:
  const char* window_class() const override { return "STATIC"; }
  DWORD own_style() const override {
    // SS_NOTIFY for the clicks; SS_NOPREFIX: an ampersand is shown, not taken as a mnemonic;
    // WS_CLIPSIBLINGS: a label does not draw over what lies above it.
    DWORD style = SS_NOTIFY | SS_NOPREFIX | WS_CLIPSIBLINGS;
    switch (alignment()) {
      case Alignment::left:
        style |= word_wrap() ? SS_LEFT : SS_LEFTNOWORDWRAP;
        break;
      case Alignment::center:
        style |= SS_CENTER;
        break;
      case Alignment::right:
        style |= SS_RIGHT;
        break;
    }
    return style;
  }
  std::string window_text() const override { return with_crlf(text_); }

  // Measured as the static control draws: the same font and the same line breaking.
  Extent measure(const std::string& text, bool word_wrap, int wrap_width) const override {
    const std::string shown = text.empty() ? std::string(" ") : with_crlf(text);
    const HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return Label::measure(text, word_wrap, wrap_width);
    const HGDIOBJ old_font = SelectObject(dc, gui_.font());
    RECT rect{0, 0, word_wrap ? wrap_width : 0, 0};
    UINT format = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS;
    if (word_wrap) format |= DT_WORDBREAK;
    DrawTextA(dc, shown.c_str(), static_cast<int>(shown.size()), &rect, format);
    SelectObject(dc, old_font);
    DeleteDC(dc);
    if (word_wrap) return {wrap_width, rect.bottom - rect.top};
    return {text.empty() ? 0 : rect.right - rect.left, rect.bottom - rect.top};
  }
};

class Win32Edit final : public Native<Edit> {
 public:
  using Native::Native;
  ~Win32Edit() override { finish(); }

  std::string text() const override {
    if (!window()) return text_;
    std::string typed(static_cast<std::size_t>(GetWindowTextLengthA(window())) + 1, '\0');
    const int length = GetWindowTextA(window(), typed.data(), static_cast<int>(typed.size()));
    typed.resize(static_cast<std::size_t>(std::max(length, 0)));
    return typed;
  }

 protected:
  const char* window_class() const override { return "EDIT"; }
  DWORD own_style() const override { return ES_LEFT | ES_AUTOHSCROLL; }
  DWORD ex_style() const override { return WS_EX_CLIENTEDGE; }
  void before_release() override { text_ = text(); }
};

class Win32Button final : public Native<Button> {
 public:
  using Native::Native;
  ~Win32Button() override { finish(); }

  void command(WORD code) override {
    if (code == BN_CLICKED) run_guarded([](Control& c) { static_cast<Button&>(c).click(); });
  }

 protected:
  const char* window_class() const override { return "BUTTON"; }
  DWORD own_style() const override { return BS_PUSHBUTTON; }
};

class Win32CheckBox final : public Native<CheckBox> {
 public:
  // The toolkit's default height; the page gives only the left, top and width.
  explicit Win32CheckBox(GuiContext& gui) : Native(gui) { height_ = 17; }
  ~Win32CheckBox() override { finish(); }

  // BS_CHECKBOX does not tick itself: a click asks the model, which ticks the box (and runs
  // the handler), as setting the state from code does.
  void command(WORD code) override {
    if (code == BN_CLICKED) run_guarded([](Control& c) { static_cast<CheckBox&>(c).click(); });
  }

 protected:
  const char* window_class() const override { return "BUTTON"; }
  DWORD own_style() const override {
    return BS_CHECKBOX | (caption_left() ? BS_LEFTTEXT | BS_RIGHT : 0);
  }
  void after_create() override { show_checked(); }
  void mirror_more(Control::Change what) override {
    if (what == Control::Change::checked) show_checked();
  }

  // As the button lays itself out: the box (13 pixels at 96 dpi), a gap of half a digit's
  // width, and the caption in the font it is drawn with; one pixel more, which the caption's
  // last column takes where the gap is rounded down.
  int measure_caption(const std::string& caption) const override {
    const HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return CheckBox::measure_caption(caption);
    const HGDIOBJ old_font = SelectObject(dc, gui_.font());
    SIZE text{};
    GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    SIZE digit{};
    GetTextExtentPoint32A(dc, "0", 1, &digit);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    SelectObject(dc, old_font);
    DeleteDC(dc);
    return MulDiv(12, dpi, 96) + 1 + digit.cx / 2 + 1 + text.cx;
  }

 private:
  void show_checked() {
    SendMessageA(window(), BM_SETCHECK, checked() ? BST_CHECKED : BST_UNCHECKED, 0);
  }
};

class Win32Form final : public Form {
 public:
  Win32Form(GuiContext& gui, WindowManager& windows) : Form(windows), gui_(gui) {}
  ~Win32Form() override {
    // The form's window outlives this part of the object; it must no longer find it.
    if (has_handle()) RemovePropA(to_hwnd(handle()), kFormProp);
  }

  // The window was destroyed from outside (with the foreign parent it sat in).
  void window_destroyed() {
    const HWND window = to_hwnd(handle());
    RemovePropA(window, kFormProp);
    gui_.release_children(*this, true);
    window_lost();
  }

 protected:
  void changed(Change what) override {
    if (!has_handle()) return;
    if (what == Change::window) {
      const HWND window = to_hwnd(handle());
      SetPropA(window, kFormProp, this);
      apply_border();
      gui_.create_children(*this, window);
    } else if (what == Change::style) {
      apply_border();
    }
  }

 private:
  void apply_border() {
    const HWND window = to_hwnd(handle());
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    const LONG wanted = bordered() ? (style | WS_CAPTION) : (style & ~WS_CAPTION);
    if (wanted == style) return;
    SetWindowLongA(window, GWL_STYLE, wanted);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }

  GuiContext& gui_;
};

}  // namespace

std::unique_ptr<Form> make_form(GuiContext& gui, WindowManager& windows) {
  return std::make_unique<Win32Form>(gui, windows);
}
std::unique_ptr<GroupBox> make_group_box(GuiContext& gui) {
  return std::make_unique<Win32GroupBox>(gui);
}
std::unique_ptr<Label> make_label(GuiContext& gui) { return std::make_unique<Win32Label>(gui); }
std::unique_ptr<Edit> make_edit(GuiContext& gui) { return std::make_unique<Win32Edit>(gui); }
std::unique_ptr<Button> make_button(GuiContext& gui) { return std::make_unique<Win32Button>(gui); }
std::unique_ptr<CheckBox> make_check_box(GuiContext& gui) {
  return std::make_unique<Win32CheckBox>(gui);
}

HWND native_window(const Control& control) {
  const auto* native = dynamic_cast<const NativeControl*>(&control);
  return native ? native->window() : nullptr;
}

bool handle_parent_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                           LRESULT& result) {
  switch (message) {
    case WM_COMMAND:
      if (NativeControl* control = control_of(reinterpret_cast<HWND>(lparam))) {
        control->command(HIWORD(wparam));
        result = 0;
        return true;
      }
      return false;
    case WM_CTLCOLORSTATIC:
      if (NativeControl* control = control_of(reinterpret_cast<HWND>(lparam)))
        return control->color(reinterpret_cast<HDC>(wparam), result);
      return false;
    case WM_SETCURSOR:
      if (NativeControl* control = control_of(reinterpret_cast<HWND>(wparam))) {
        if (LOWORD(lparam) == HTCLIENT && control->set_cursor()) {
          result = TRUE;
          return true;
        }
      }
      return false;
    case WM_DESTROY:
      if (auto* form = static_cast<Win32Form*>(GetPropA(window, kFormProp)))
        form->window_destroyed();
      return false;
    default:
      return false;
  }
}

}  // namespace platform::win32
