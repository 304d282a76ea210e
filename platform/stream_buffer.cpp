#include "platform/stream_buffer.h"

#include "platform/sockets.h"

namespace platform {
namespace {
// One receive call's worth; a read event takes several when more waits, up to its cap.
constexpr std::size_t kChunk = 64 * 1024;
}  // namespace

void StreamBuffer::start_over() {
  in_.clear();
  unoffered_ = false;
  drop_queued();
  end_ = End::none;
  end_code_ = 0;
}

void StreamBuffer::drop_queued() {
  out_.clear();
  out_pos_ = 0;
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
  char buf[kChunk];
  while (taken < cap) {
    int error = 0;
    const long n = receive_some(buf, sizeof buf, error);
    if (n > 0) {
      in_.append(buf, static_cast<std::size_t>(n));
      taken += static_cast<std::size_t>(n);
      got = true;
    } else if (n == 0) {
      end_ = End::peer_closed;
      break;
    } else {
      if (error != wsa::kWouldBlock) fail(error);
      break;
    }
  }
  if (got) unoffered_ = true;
  return got;
}

void StreamBuffer::drain() {
  if (!has_socket()) return;
  char buf[kChunk];
  for (;;) {
    int error = 0;
    const long n = receive_some(buf, sizeof buf, error);
    if (n <= 0) break;
    in_.append(buf, static_cast<std::size_t>(n));
    unoffered_ = true;
  }
}

void StreamBuffer::send(std::string_view bytes) {
  if (!has_socket() || end_ != End::none || bytes.empty()) return;
  const bool idle = !wants_write();
  out_.append(bytes);
  if (idle) flush();
}

void StreamBuffer::flush() {
  while (has_socket() && end_ == End::none && out_pos_ < out_.size()) {
    int error = 0;
    const long n = send_some(out_.data() + out_pos_, out_.size() - out_pos_, error);
    if (n > 0) {
      out_pos_ += static_cast<std::size_t>(n);
    } else if (error == wsa::kWouldBlock) {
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
    out_.erase(0, out_pos_);
    out_pos_ = 0;
  }
}

std::string StreamBuffer::take_received() {
  unoffered_ = false;
  std::string out;
  out.swap(in_);
  return out;
}

}  // namespace platform
