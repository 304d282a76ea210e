#include "platform/listen_socket_logic.h"

#include <functional>
#include <stdexcept>
#include <utility>

namespace platform {
namespace {
// receive_all() gives everything waiting, within reason.
constexpr std::size_t kReceiveCap = 16 * 1024 * 1024;
}  // namespace

// --- one accepted connection ---

std::string ServerConnectionLogic::receive_all() {
  if (!closed_) stream_.pull(kReceiveCap);
  std::string bytes = stream_.take_received();
  note_progress();
  return bytes;
}

void ServerConnectionLogic::send(std::string_view bytes) {
  if (closed_) return;
  stream_.send(bytes);
  if (stream_.queued() > kClientSendQueueCap) {
    finish();
    return;
  }
  note_progress();
}

void ServerConnectionLogic::close() {
  if (closed_) return;
  finish();
}

// Inside a read handler of this connection, bytes it was offered and has not taken yet keep
// the end away; bytes never offered get their read event first.
bool ServerConnectionLogic::event_held() const {
  if (closed_ || stream_.end() == StreamBuffer::End::none) return false;
  return read_depth_ == 0 || stream_.unoffered() || stream_.all_taken();
}

void ServerConnectionLogic::serviced(bool bytes_came) {
  if (bytes_came) {
    deliver_read();
    if (closed_) return;
  }
  if (event_held()) deliver_end();
}

// The object outlives its own handlers (closed connections are released only after the
// outermost round), so no liveness check is needed here; only closed_ and listener_ change.
void ServerConnectionLogic::deliver_read() {
  stream_.mark_offered();
  if (!listener_) return;
  std::function<void(ServerConnection&)> handler = listener_->on_client_read;
  ++read_depth_;
  if (handler) platform_.guarded([&] { handler(*this); });
  --read_depth_;
  note_progress();
}

void ServerConnectionLogic::deliver_end() {
  stream_.drain();
  while (stream_.unoffered() && !closed_) deliver_read();
  if (closed_) return;
  // A running read handler that has not taken its bytes yet may still do so; the end waits for
  // that, or for the handler to return.
  if (read_depth_ > 0 && !stream_.all_taken()) return;
  // The listener has no error event: a failure ends the connection like a close by the
  // peer, and is reported.
  if (stream_.end() == StreamBuffer::End::failed)
    platform_.report_quietly(
        "socket error " +
        std::to_string(platform_.error_terms().winsock_number(stream_.end_code())));
  finish();
}

void ServerConnectionLogic::finish() {
  closed_ = true;
  release_socket();
  if (ListenSocketLogic* listener = listener_) {
    listener_ = nullptr;
    listener->connection_closed(*this);
  }
}

void ServerConnectionLogic::drop() {
  closed_ = true;
  listener_ = nullptr;
  release_socket();
}

// --- the listener ---

void ListenSocketLogic::set_port(int port) {
  if (port == port_) return;
  if (is_open())
    throw SocketError("cannot change the port of an open listener",
                      platform_.error_terms().code_for(socket_condition::invalid_argument));
  port_ = port;
}

ServerConnection& ListenSocketLogic::connection(std::size_t index) {
  if (index >= live_.size())
    throw std::out_of_range("no client connection " + std::to_string(index));
  return *live_[index];
}

void ListenSocketLogic::listening(int bound_port) {
  bound_port_ = bound_port;
  ++opened_;
}

void ListenSocketLogic::stopped_listening() {
  bound_port_ = 0;
  drop_all();
}

void ListenSocketLogic::drop_all() {
  std::vector<std::unique_ptr<ServerConnectionLogic>> dropped;
  dropped.swap(live_);
  for (auto& connection : dropped) {
    connection->drop();
    release_later(std::shared_ptr<ServerConnectionLogic>(std::move(connection)));
  }
}

void ListenSocketLogic::connection_closed(ServerConnectionLogic& connection) {
  for (auto it = live_.begin(); it != live_.end(); ++it) {
    if (it->get() != &connection) continue;
    std::shared_ptr<ServerConnectionLogic> keep(std::move(*it));
    live_.erase(it);
    release_later(std::move(keep));
    break;
  }
  std::function<void(ServerConnection&)> handler = on_client_closed;
  if (handler) platform_.guarded([&] { handler(connection); });
}

bool ListenSocketLogic::accepted(std::unique_ptr<ServerConnectionLogic> connection) {
  const std::uint64_t opened = opened_;
  const std::weak_ptr<char> life = life_;
  live_.push_back(std::move(connection));
  ServerConnectionLogic& accepted = *live_.back();
  std::function<void(ServerConnection&)> handler = on_accept;
  if (handler) platform_.guarded([&] { handler(accepted); });
  return !life.expired() && opened == opened_;
}

}  // namespace platform
