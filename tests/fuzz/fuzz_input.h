#pragma once
// What every fuzz target shares: the input read as a stream of small decisions, and a check
// that no single input takes long. A crash (abort) is how a target reports a wrong result, so
// that libFuzzer keeps the input as an artifact and the short runs fail on it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return at_ >= bytes_.size(); }
  std::size_t left() const { return bytes_.size() - at_; }
  // 0 once the input is used up, so that a decision read past the end is still a decision.
  std::uint8_t byte() { return empty() ? 0 : static_cast<std::uint8_t>(bytes_[at_++]); }
  unsigned u16() {
    const unsigned hi = byte();
    return hi << 8 | byte();
  }
  // Up to n bytes, fewer at the end.
  std::string_view take(std::size_t n) {
    const std::size_t k = n < left() ? n : left();
    const std::string_view out = bytes_.substr(at_, k);
    at_ += k;
    return out;
  }
  std::string_view rest() { return take(left()); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Prints what went wrong with the input shown byte-safe, then aborts.
[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {}) {
  std::string shown;
  for (const char ch : detail.substr(0, 2000)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += ch;
    } else {
      static const char digits[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += digits[c >> 4];
      shown += digits[c & 15];
    }
  }
  std::fprintf(stderr, "==fuzz== %.*s\n%s\n", static_cast<int>(what.size()), what.data(),
               shown.c_str());
  std::abort();
}

// ASan, UBSan and the coverage counters make the text paths about ten to twenty times slower
// than a plain build: a budget stated for the plain build is stretched by this much, which
// still leaves a quadratic path on a 64 KB input (seconds) far above it.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GATELINK_FUZZ_INSTRUMENTED 1
#endif
#endif
#if defined(GATELINK_FUZZ_INSTRUMENTED) || defined(__SANITIZE_ADDRESS__)
inline constexpr long kInstrumentedSlowdown = 10;
#else
inline constexpr long kInstrumentedSlowdown = 1;
#endif

// One input may take at most `limit_ms` of a plain build's time (GATELINK_FUZZ_SLOW_MS
// overrides the stretched figure): libFuzzer's own -timeout counts whole seconds, too coarse
// for a quadratic path on a 64 KB input.
class SlowUnitGuard {
 public:
  explicit SlowUnitGuard(long limit_ms) : limit_ms_(limit_ms * kInstrumentedSlowdown) {
    if (const char* env = std::getenv("GATELINK_FUZZ_SLOW_MS")) limit_ms_ = std::atol(env);
  }
  ~SlowUnitGuard() {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start_)
                           .count();
    if (limit_ms_ > 0 && spent > limit_ms_)
      fail("slow unit: " + std::to_string(spent) + " ms, limit " + std::to_string(limit_ms_) +
           " ms");
  }
  SlowUnitGuard(const SlowUnitGuard&) = delete;
  SlowUnitGuard& operator=(const SlowUnitGuard&) = delete;

 private:
  long limit_ms_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace fuzz
