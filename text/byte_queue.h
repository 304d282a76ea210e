#pragma once
// A byte string that is appended at the back and consumed from the front. Consuming moves an
// offset instead of shifting the rest, and the dead front is reclaimed only once it outweighs
// the live bytes, so cutting N frames or lines out of one big read costs O(bytes), not O(N^2).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

class ByteQueue {
 public:
  ByteQueue() = default;
  // A queue that may carry a secret: no copy of its bytes is left behind in memory it gives
  // back (a block outgrown, a front compacted away, the queue cleared or destroyed).
  struct wipe_released_t {};
  static constexpr wipe_released_t wipe_released{};
  explicit ByteQueue(wipe_released_t) : wipes_(true) {}
  ByteQueue(const ByteQueue&) = delete;
  ByteQueue& operator=(const ByteQueue&) = delete;
  ~ByteQueue() {
    if (wipes_) wipe_all();
  }

  void append(std::string_view bytes) {
    if (wipes_) {
      append_wiping(bytes);
      return;
    }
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
  // Drops the last n bytes (all of them when fewer are held); a wiping queue zeroes them.
  void drop_back(std::size_t n) {
    const std::size_t end = data_.size() - (n < size() ? n : size());
    if (wipes_)
      for (std::size_t i = end; i < data_.size(); ++i) static_cast<volatile char&>(data_[i]) = 0;
    data_.resize(end);
    if (start_ == data_.size()) clear();
  }
  // Removes and returns the first n bytes.
  std::string take(std::size_t n) {
    std::string out(view().substr(0, n));
    consume(out.size());
    return out;
  }
  void clear() {
    if (wipes_) wipe_all();
    data_.clear();
    start_ = 0;
    ++block_;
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
  // Where the front stands now, in which block: taken right after consuming bytes that carry a
  // secret, it names where their copy lies, however the queue changes afterwards.
  struct Mark {
    std::size_t front = 0;
    std::uint64_t block = 0;
  };
  Mark mark() const { return Mark{start_, block_}; }
  // Zeroes the `n` consumed bytes that ended at `at`. A block given up since then was zeroed as
  // it went (in a queue that wipes what it releases), so nothing is left to do for it. Costs
  // `n`, however much the queue holds.
  void wipe_consumed_before(Mark at, std::size_t n) {
    if (at.block != block_ || at.front > data_.size()) return;
    const std::size_t from = n < at.front ? at.front - n : 0;
    for (std::size_t i = from; i < at.front; ++i) static_cast<volatile char&>(data_[i]) = 0;
  }
  bool operator==(std::string_view other) const { return view() == other; }

 private:
  void wipe_all() {
    const std::size_t used = data_.size();
    data_.resize(data_.capacity(), '\0');
    for (auto& c : data_) static_cast<volatile char&>(c) = 0;
    data_.resize(used);
  }
  // Moves the live bytes into a block of their own when the old one is too small or mostly
  // dead, and zeroes the old block before it is released.
  void append_wiping(std::string_view bytes) {
    const std::size_t live = size();
    const bool outgrown = data_.size() + bytes.size() > data_.capacity();
    if (outgrown || (start_ > 4096 && start_ * 2 > data_.size())) {
      std::string moved;
      moved.reserve(live + bytes.size() > 2 * live ? live + bytes.size() : 2 * live);
      moved.append(view());
      wipe_all();
      data_.swap(moved);
      start_ = 0;
      ++block_;
    }
    data_.append(bytes);
  }
  void compact_if_worthwhile() {
    if (start_ > 4096 && start_ * 2 > data_.size()) {
      data_.erase(0, start_);
      start_ = 0;
      ++block_;
    }
  }
  std::string data_;
  std::size_t start_ = 0;
  std::uint64_t block_ = 0;  // counts the times the live bytes moved or the queue was emptied
  bool wipes_ = false;
};

}  // namespace text
