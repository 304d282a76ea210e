#include "platform/stream_buffer.h"

#include "platform/sockets.h"

namespace platform {
namespace {
// One receive call's worth; a read event takes several when more waits, up to its cap.
constexpr std::size_t kChunk = 64 * 1024;
// The most that sends held back for the backend's flush gather before they go anyway.
constexpr std::size_t kHoldLimit = 64 * 1024;

// Stores the compiler may not drop as dead, though nothing reads the bytes again.
void zero(char* p, std::size_t n) {
  volatile char* v = p;
  for (std::size_t i = 0; i < n; ++i) v[i] = 0;
}

// Zeroes the bytes `s` holds and empties it; a large block is given back. Nothing stale lies
// behind its end: the one erase zeroes what it leaves there.
void zero_and_clear(std::string& s) {
  zero(s.data(), s.size());
  if (s.capacity() > kChunk)
    std::string().swap(s);
  else
    s.clear();
}

// Appends; when the block is outgrown the bytes move to a larger one and the old one is zeroed
// before it is freed.
void append_wiping(std::string& s, const char* data, std::size_t n) {
  if (s.size() + n > s.capacity()) {
    std::string grown;
    grown.reserve(s.size() + n > 2 * s.capacity() ? s.size() + n : 2 * s.capacity());
    grown.append(s);
    s.swap(grown);
    zero_and_clear(grown);
  }
  s.append(data, n);
}

// The receive call's buffer on the stack, zeroed up to the most any call filled when it goes.
struct ReceiveBuffer {
  char bytes[kChunk];
  std::size_t used = 0;
  void note(long n) {
    if (n > 0 && static_cast<std::size_t>(n) > used) used = static_cast<std::size_t>(n);
  }
  ~ReceiveBuffer() { zero(bytes, used); }
};
}  // namespace

StreamBuffer::~StreamBuffer() {
  zero_and_clear(in_);
  zero_and_clear(out_);
}

void StreamBuffer::start_over() {
  zero_and_clear(in_);
  unoffered_ = false;
  drop_queued();
  end_ = End::none;
  end_code_ = 0;
}

void StreamBuffer::drop_queued() {
  zero_and_clear(out_);
  out_pos_ = 0;
  held_ = false;
}

void StreamBuffer::fail(int code) {
  end_ = End::failed;
  end_code_ = code;
  drop_queued();
}

bool StreamBuffer::pull(std::size_t cap) {
  if (!has_socket() || end_ != End::none) return false;
  bool got = false;
  std::size_t taken = 0;
  ReceiveBuffer buf;
  while (taken < cap) {
    int error = 0;
    const long n = receive_some(buf.bytes, sizeof buf.bytes, error);
    buf.note(n);
    if (n > 0) {
      append_wiping(in_, buf.bytes, static_cast<std::size_t>(n));
      taken += static_cast<std::size_t>(n);
      got = true;
    } else if (n == 0) {
      end_ = End::peer_closed;
      break;
    } else {
      if (error != 0) fail(error);
      break;
    }
  }
  if (got) unoffered_ = true;
  return got;
}

void StreamBuffer::drain() {
  if (!has_socket()) return;
  ReceiveBuffer buf;
  for (;;) {
    int error = 0;
    const long n = receive_some(buf.bytes, sizeof buf.bytes, error);
    buf.note(n);
    if (n <= 0) break;
    append_wiping(in_, buf.bytes, static_cast<std::size_t>(n));
    unoffered_ = true;
  }
}

void StreamBuffer::send(std::string_view bytes) {
  if (!has_socket() || end_ != End::none || bytes.empty()) return;
  const bool idle = !wants_write();
  append_wiping(out_, bytes.data(), bytes.size());
  if (held_) {
    // Held back only so far: a long answer goes out in pieces of about this size.
    if (queued() >= kHoldLimit) flush();
    return;
  }
  if (!idle) return;
  if (queued() < kHoldLimit && hold_sends()) {
    held_ = true;
    return;
  }
  flush();
}

void StreamBuffer::flush() {
  held_ = false;
  while (has_socket() && end_ == End::none && out_pos_ < out_.size()) {
    int error = 0;
    const long n = send_some(out_.data() + out_pos_, out_.size() - out_pos_, error);
    if (n > 0) {
      out_pos_ += static_cast<std::size_t>(n);
    } else if (error == 0) {
      break;  // the rest waits until the socket is writable again
    } else {
      fail(error);
    }
  }
  if (out_pos_ == out_.size()) {
    drop_queued();
  } else if (out_pos_ >= 64 * 1024 && out_pos_ * 2 >= out_.size()) {
    // Compacted only once the sent part is large, so that a slow reader does not make every
    // send copy the whole queue.
    const std::size_t before = out_.size();
    out_.erase(0, out_pos_);
    out_pos_ = 0;
    // The erase moved the rest forward; the copies it left behind the end go.
    const std::size_t live = out_.size();
    out_.resize(before);
    zero(out_.data() + live, before - live);
    out_.resize(live);
  }
}

std::string StreamBuffer::take_received() {
  unoffered_ = false;
  std::string out;
  out.swap(in_);
  return out;
}

}  // namespace platform
