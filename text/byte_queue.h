#pragma once
// A byte string that is appended at the back and consumed from the front. Consuming moves an
// offset instead of shifting the rest, and the dead front is reclaimed only once it outweighs
// the live bytes, so cutting N frames or lines out of one big read costs O(bytes), not O(N^2).
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

class ByteQueue {
 public:
  void append(std::string_view bytes) {
    compact_if_worthwhile();
    data_.append(bytes);
  }
  std::string_view view() const { return std::string_view(data_).substr(start_); }
  std::size_t size() const { return data_.size() - start_; }
  bool empty() const { return size() == 0; }
  // Drops the first n bytes (all of them when fewer are held).
  void consume(std::size_t n) {
    start_ += n < size() ? n : size();
    if (start_ == data_.size()) clear();
  }
  // Removes and returns the first n bytes.
  std::string take(std::size_t n) {
    std::string out(view().substr(0, n));
    consume(out.size());
    return out;
  }
  void clear() {
    data_.clear();
    start_ = 0;
  }
  std::string str() const { return std::string(view()); }
  // Overwrites with zero bytes everything the queue still holds in memory but no longer
  // counts: the consumed front and the spare room behind the live bytes (where compaction
  // and clear() leave stale copies). For queues that have carried a secret.
  void wipe_consumed() {
    for (std::size_t i = 0; i < start_; ++i) static_cast<volatile char&>(data_[i]) = 0;
    const std::size_t live_end = data_.size();
    data_.resize(data_.capacity(), '\0');
    for (std::size_t i = live_end; i < data_.size(); ++i) static_cast<volatile char&>(data_[i]) = 0;
    data_.resize(live_end);
  }
  bool operator==(std::string_view other) const { return view() == other; }

 private:
  void compact_if_worthwhile() {
    if (start_ > 4096 && start_ * 2 > data_.size()) {
      data_.erase(0, start_);
      start_ = 0;
    }
  }
  std::string data_;
  std::size_t start_ = 0;
};

}  // namespace text
