#include "platform/gui.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {
WindowHandle g_application_window = 0;

// Lines of `text` when broken at CR / LF only (no wrapping).
std::vector<std::string> hard_lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  return lines;
}

// How many lines `line` takes when wrapped at word boundaries to `columns` characters.
int wrapped_line_count(const std::string& line, int columns) {
  if (columns < 1) columns = 1;
  int count = 1;
  int used = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t end = line.find(' ', i);
    if (end == std::string::npos) end = line.size();
    int word = static_cast<int>(end - i);
    const int needed = used == 0 ? word : used + 1 + word;
    if (needed <= columns) {
      used = needed;
    } else if (used == 0) {
      // A word longer than the line breaks inside itself.
      count += (word - 1) / columns;
      used = word % columns == 0 ? columns : word % columns;
    } else {
      ++count;
      count += (word - 1) / columns;
      used = word % columns == 0 ? columns : word % columns;
    }
    i = end + 1;
  }
  return count;
}
}  // namespace

void set_application_window(WindowHandle window) { g_application_window = window; }
WindowHandle application_window() { return g_application_window; }

// --- Control ---

void Control::set_parent(Control* parent) {
  parent_ = parent;
  changed(Change::parent);
}

void Control::set_bounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  changed(Change::bounds);
}

void Control::set_visible(bool visible) {
  visible_ = visible;
  changed(Change::visibility);
}

void Control::set_text(const std::string& text) {
  text_ = text;
  changed(Change::text);
}

void Control::set_tab_stop(bool v) {
  tab_stop_ = v;
  changed(Change::tab_stop);
}

// --- Label ---

void Label::click() {
  if (on_click) on_click();
}

void Label::set_alignment(Alignment a) {
  alignment_ = a;
  changed(Change::style);
  adjust_size();
}

void Label::set_word_wrap(bool v) {
  word_wrap_ = v;
  changed(Change::style);
  adjust_size();
}

void Label::set_auto_size(bool v) {
  auto_size_ = v;
  changed(Change::style);
  adjust_size();
}

void Label::set_font_color(std::uint32_t c) {
  font_color_ = c;
  changed(Change::font_color);
}

void Label::set_cursor(Cursor c) {
  cursor_ = c;
  changed(Change::cursor);
}

void Label::set_text(const std::string& text) {
  Control::set_text(text);
  adjust_size();
}

void Label::set_bounds(int left, int top, int width, int height) {
  Control::set_bounds(left, top, width, height);
  adjust_size();
}

Label::Extent Label::measure(const std::string& text, bool word_wrap, int wrap_width) const {
  const auto lines = hard_lines(text);
  if (word_wrap) {
    const int columns = std::max(1, wrap_width / kCharWidth);
    int count = 0;
    for (const auto& line : lines) count += wrapped_line_count(line, columns);
    return {wrap_width, count * kLineHeight};
  }
  std::size_t widest = 0;
  for (const auto& line : lines) widest = std::max(widest, line.size());
  return {static_cast<int>(widest) * kCharWidth, static_cast<int>(lines.size()) * kLineHeight};
}

void Label::adjust_size() {
  if (!auto_size_ || adjusting_) return;
  adjusting_ = true;
  const Extent extent = measure(text_, word_wrap_, width_);
  if (word_wrap_) {
    Control::set_bounds(left_, top_, width_, extent.height);
  } else {
    const int new_left = alignment_ == Alignment::right ? left_ + width_ - extent.width : left_;
    Control::set_bounds(new_left, top_, extent.width, extent.height);
  }
  adjusting_ = false;
}

// --- Button / CheckBox ---

void Button::click() {
  if (on_click) on_click();
}

void CheckBox::set_checked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  // The box shows its new state before the handler looks at it.
  changed(Change::checked);
  if (on_click) on_click();
}

void CheckBox::set_caption_left(bool v) {
  caption_left_ = v;
  changed(Change::style);
  adjust_width();
}

void CheckBox::set_auto_size(bool v) {
  auto_size_ = v;
  adjust_width();
}

void CheckBox::set_text(const std::string& text) {
  Control::set_text(text);
  adjust_width();
}

void CheckBox::set_bounds(int left, int top, int width, int height) {
  Control::set_bounds(left, top, width, height);
  adjust_width();
}

int CheckBox::measure_caption(const std::string& caption) const {
  return kBoxWidth + static_cast<int>(caption.size()) * Label::kCharWidth;
}

void CheckBox::adjust_width() {
  if (!auto_size_ || adjusting_) return;
  adjusting_ = true;
  const int width = measure_caption(text_) + kCaptionMargin;
  const int left = caption_left_ ? left_ + width_ - width : left_;
  Control::set_bounds(left, top_, width, height_);
  adjusting_ = false;
}

// --- Form ---

Form::~Form() {
  // The controls go first, then the window they lived in.
  destroy_owned();
  if (handle_) windows_.destroy_window(handle_);
}

WindowHandle Form::handle() {
  // A window destroyed from outside (with the foreign parent it sat in) is made anew; the
  // parent it had is gone with it, so the new one starts as the application's, as at first.
  if (handle_ && !windows_.window(handle_)) handle_ = 0;
  if (!handle_) {
    if (parent_window_ && !windows_.window(parent_window_)) parent_window_ = 0;
    handle_ = windows_.create_window(parent_window_ ? parent_window_ : application_window(), width_,
                                     height_);
    windows_.set_window_pos(handle_, 0, left_, top_, width_, height_, kSwpNoZOrder);
    // The controls' windows go in before the form is first shown.
    if (handle_) changed(Change::window);
    if (visible_) windows_.show_window(handle_, kSwShow);
  }
  return handle_;
}

void Form::set_bordered(bool v) {
  bordered_ = v;
  changed(Change::style);
}

void Form::set_parent_window(WindowHandle parent) {
  parent_window_ = parent;
  if (handle_) windows_.set_parent(handle_, parent ? parent : application_window());
}

void Form::set_visible(bool visible) {
  Control::set_visible(visible);
  if (visible) handle();
  if (handle_) windows_.show_window(handle_, visible ? kSwShow : kSwHide);
}

void Form::set_bounds(int left, int top, int width, int height) {
  Control::set_bounds(left, top, width, height);
  if (handle_) windows_.set_window_pos(handle_, 0, left, top, width, height, kSwpNoZOrder);
}

// --- Bitmap ---

namespace {
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
}  // namespace

bool Bitmap::load_bmp(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kFileHeader = 14, kInfoHeader = 40;
  if (!data || size < kFileHeader + kInfoHeader || data[0] != 'B' || data[1] != 'M') return false;
  const std::uint32_t offset = le32(data + 10);
  const std::uint8_t* info = data + kFileHeader;
  if (le32(info) < kInfoHeader) return false;
  const auto w = static_cast<std::int32_t>(le32(info + 4));
  const auto h = static_cast<std::int32_t>(le32(info + 8));
  const std::uint16_t bpp = le16(info + 14);
  const std::uint32_t compression = le32(info + 16);
  if (w <= 0 || h == 0 || compression != 0 || (bpp != 24 && bpp != 32)) return false;
  const std::size_t rows = static_cast<std::size_t>(h < 0 ? -static_cast<std::int64_t>(h) : h);
  const std::size_t stride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
  if (offset > size || (size - offset) / stride < rows) return false;
  width = w;
  height = static_cast<int>(rows);
  bits_per_pixel = bpp;
  pixels.assign(data + offset, data + offset + stride * rows);
  return true;
}

std::unique_ptr<Bitmap> bitmap_from_bmp(std::span<const std::uint8_t> embedded) {
  auto bitmap = std::make_unique<Bitmap>();
  if (!bitmap->load_bmp(embedded.data(), embedded.size())) return nullptr;
  return bitmap;
}

}  // namespace platform
