#pragma once
// Takes colon-separated fields off the front of a server message. A field whose colon is
// missing is empty, and the text stays as it was for the fields that follow.
#include <string>
#include <string_view>

#include "text/bytes.h"

class field_cutter {
 public:
  explicit field_cutter(std::string_view text) : rest_(text) {}

  // The text up to the next colon, removed with its colon; empty (nothing removed) when no
  // colon is left.
  std::string field() {
    const long colon = text::pos(":", rest_);
    if (colon == 0) return {};
    std::string out = text::copy(rest_, 1, colon - 1);
    rest_ = text::copy_from(rest_, colon + 1);
    return out;
  }
  // Removes the text up to and including the next colon, if there is one.
  void skip_past_colon() {
    const long colon = text::pos(":", rest_);
    if (colon != 0) rest_ = text::copy_from(rest_, colon + 1);
  }
  // The next `count` characters, removed.
  std::string take(long count) {
    std::string out = text::copy(rest_, 1, count);
    rest_ = text::copy_from(rest_, count + 1);
    return out;
  }
  const std::string& rest() const { return rest_; }

 private:
  std::string rest_;
};
