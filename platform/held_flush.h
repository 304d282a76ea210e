#pragma once
// The one connection whose sends wait while handlers run: they leave together, in one write,
// before the thread asks the system for anything, waits, or returns from its outermost
// handler. Shared by the backends' event loops.
#include <utility>

#include "platform/stream_buffer.h"

namespace platform {

class HeldFlush {
 public:
  // Whether `stream`'s sends may wait: only inside a handler (`nested`). One stream is held at
  // a time: what another one holds was sent earlier, and leaves first.
  bool hold(StreamBuffer& stream, bool nested) {
    if (!nested) return false;
    if (held_ != &stream) flush();
    held_ = &stream;
    return true;
  }
  void forget(StreamBuffer& stream) {
    if (held_ == &stream) held_ = nullptr;
  }
  // A stream's flush runs no handler; a failure only marks its end for a later round.
  void flush() {
    if (StreamBuffer* stream = std::exchange(held_, nullptr)) stream->flush_held();
  }

 private:
  StreamBuffer* held_ = nullptr;
};

}  // namespace platform
