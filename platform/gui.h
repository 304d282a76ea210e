#pragma once
// The controls of the preference page. The models here keep the whole state of each control
// (geometry, texts, options, visibility) and behave as the toolkit's controls do; they draw
// nothing themselves. A backend with a real toolkit subclasses them and mirrors the state:
// every change of the state reaches changed(), labels size themselves through measure(), and
// text() reads back what a user typed into a real field.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/windows.h"

namespace platform {

class Form;

enum class Alignment { left, right, center };

// The room a caption is given beyond what it measures, so that it is never cut where a font
// draws a pixel wider than it measures.
inline constexpr int kCaptionMargin = 2;
enum class Cursor { arrow, hand };

class Control : public Component {
 public:
  Control* parent() const { return parent_; }
  virtual void set_parent(Control* parent);

  int left() const { return left_; }
  int top() const { return top_; }
  int width() const { return width_; }
  int height() const { return height_; }
  virtual void set_bounds(int left, int top, int width, int height);
  void set_left(int v) { set_bounds(v, top_, width_, height_); }
  void set_top(int v) { set_bounds(left_, v, width_, height_); }
  void set_width(int v) { set_bounds(left_, top_, v, height_); }
  void set_height(int v) { set_bounds(left_, top_, width_, v); }

  bool visible() const { return visible_; }
  virtual void set_visible(bool visible);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }

  // What the control holds; for a field the user types into, what was typed there.
  virtual std::string text() const { return text_; }
  virtual void set_text(const std::string& text);

  bool tab_stop() const { return tab_stop_; }
  void set_tab_stop(bool v);

  enum class Change {
    parent,
    bounds,
    visibility,
    text,
    tab_stop,
    style,  // alignment, word wrap, sizing to the text; caption side; border
    font_color,
    cursor,
    checked,
    window,  // a form's window was made
  };

 protected:
  // Runs after each change of the state above, once the model holds the new value. The
  // headless models have nothing to mirror.
  virtual void changed(Change) {}

  Control* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool tab_stop_ = false;
  std::string text_;
};

class GroupBox : public Control {};

class Label : public Control {
 public:
  std::function<void()> on_click;
  void click();  // what a mouse click does: runs on_click

  Alignment alignment() const { return alignment_; }
  void set_alignment(Alignment a);
  bool word_wrap() const { return word_wrap_; }
  void set_word_wrap(bool v);
  bool auto_size() const { return auto_size_; }
  void set_auto_size(bool v);
  std::uint32_t font_color() const { return font_color_; }  // 0x00BBGGRR as Windows has it
  void set_font_color(std::uint32_t c);
  Cursor cursor() const { return cursor_; }
  void set_cursor(Cursor c);

  void set_text(const std::string& text) override;
  void set_bounds(int left, int top, int width, int height) override;
  // How wide `text` is on one line, in the font the label is drawn with.
  int text_width(const std::string& text) const { return measure(text, false, 0).width; }

  // Headless metrics: each byte 6 pixels wide, each line 13 pixels high.
  static constexpr int kCharWidth = 6;
  static constexpr int kLineHeight = 13;

 protected:
  struct Extent {
    int width = 0;
    int height = 0;
  };
  // The room `text` takes: with word wrap, broken into lines no wider than `wrap_width`;
  // without, broken at its line breaks only. The headless metrics above by default.
  virtual Extent measure(const std::string& text, bool word_wrap, int wrap_width) const;

 private:
  // Sizes the label to its text: a word-wrapped label keeps its width and takes the height of
  // the wrapped text; any other takes the text's width and height, and a right-aligned one
  // keeps its right edge where it was.
  void adjust_size();
  Alignment alignment_ = Alignment::left;
  bool word_wrap_ = false;
  bool auto_size_ = true;
  bool adjusting_ = false;
  std::uint32_t font_color_ = 0;
  Cursor cursor_ = Cursor::arrow;
};

class Edit : public Control {
 public:
  Edit() { tab_stop_ = true; }
};

class Button : public Control {
 public:
  Button() { tab_stop_ = true; }
  std::function<void()> on_click;
  void click();
};

class CheckBox : public Control {
 public:
  CheckBox() { tab_stop_ = true; }
  std::function<void()> on_click;
  bool checked() const { return checked_; }
  // Setting the state from code runs on_click when the state changes, as the toolkit does.
  void set_checked(bool checked);
  // What a user's click does: toggles the box (and so runs on_click).
  void click() { set_checked(!checked_); }
  // Caption on the left of the box.
  bool caption_left() const { return caption_left_; }
  void set_caption_left(bool v);
  // Sized to the caption: as wide as the box and its caption take, measured in the font the
  // box is drawn with, and kCaptionMargin to spare. A box with its caption on the left keeps
  // its right edge in place.
  bool auto_size() const { return auto_size_; }
  void set_auto_size(bool v);

  void set_text(const std::string& text) override;
  void set_bounds(int left, int top, int width, int height) override;

  // Headless metrics: the box and the gap before its caption.
  static constexpr int kBoxWidth = 17;

 protected:
  // The room the box and `caption` take side by side, the gap between them included; the
  // headless metrics (Label::kCharWidth a byte) by default.
  virtual int measure_caption(const std::string& caption) const;

 private:
  void adjust_width();
  bool checked_ = false;
  bool caption_left_ = false;
  bool auto_size_ = false;
  bool adjusting_ = false;
};

// A borderless form. Its window is made on first demand; it can be put into a foreign parent
// window (the host's preferences window) and taken out again.
class Form : public Control {
 public:
  explicit Form(WindowManager& windows) : windows_(windows) { visible_ = false; }
  ~Form() override;
  // Creates the window if needed: at first, and after its window was destroyed from outside.
  WindowHandle handle();
  bool has_handle() const { return handle_ != 0; }
  WindowHandle parent_window() const { return parent_window_; }
  void set_parent_window(WindowHandle parent);
  bool bordered() const { return bordered_; }
  void set_bordered(bool v);
  void set_visible(bool visible) override;
  void set_bounds(int left, int top, int width, int height) override;

 protected:
  // The window went away without the form's doing (its foreign parent destroyed it): the
  // next handle() makes a new one.
  void window_lost() { handle_ = 0; }

 private:
  WindowManager& windows_;
  WindowHandle handle_ = 0;
  WindowHandle parent_window_ = 0;
  bool bordered_ = true;
};

// A device-independent bitmap.
class Bitmap : public Component {
 public:
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  std::vector<std::uint8_t> pixels;  // bottom-up rows, as stored in the file
  // What the host is handed for the picture; a backend with real bitmaps gives its own.
  virtual std::uintptr_t handle() const { return reinterpret_cast<std::uintptr_t>(this); }
  // Reads a BMP file image (BITMAPFILEHEADER + BITMAPINFOHEADER, uncompressed). False when the
  // bytes are not one.
  bool load_bmp(const std::uint8_t* data, std::size_t size);
};

// A bitmap read from the BMP file image `embedded`; nullptr when the bytes are not one.
std::unique_ptr<Bitmap> bitmap_from_bmp(std::span<const std::uint8_t> embedded);

// Where the toolkit's windows belong when they have no other owner (the application window).
void set_application_window(WindowHandle window);
WindowHandle application_window();

}  // namespace platform
