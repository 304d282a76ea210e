#include "platform/client_socket_logic.h"

#include <functional>
#include <utility>

namespace platform {
namespace {
// receive_all() gives everything waiting, within reason.
constexpr std::size_t kReceiveCap = 16 * 1024 * 1024;
}  // namespace

void ClientSocketLogic::set_host(const std::string& host) {
  if (host == host_) return;
  if (state_ != State::closed)
    throw SocketError("cannot change the host of an open socket",
                      platform_.error_terms().code_for(socket_condition::invalid_argument));
  host_ = host;
}

void ClientSocketLogic::set_port(int port) {
  if (port == port_) return;
  if (state_ != State::closed)
    throw SocketError("cannot change the port of an open socket",
                      platform_.error_terms().code_for(socket_condition::invalid_argument));
  port_ = port;
}

void ClientSocketLogic::open() {
  if (state_ != State::closed) return;
  ++attempt_;
  release_socket();
  stream_.start_over();
  peer_.clear();
  peer_lookup_.reset();
  open_error_ = 0;
  if (port_ < 0 || port_ > 65535)
    return refuse(platform_.error_terms().code_for(socket_condition::address_not_available));
  begin_open();
}

void ClientSocketLogic::start_connecting(const std::string& dotted) {
  state_ = State::connecting;
  peer_lookup_ = start_peer_lookup(dotted);
}

std::string ClientSocketLogic::peer_name(std::uint32_t wait_ms) {
  if (!peer_lookup_ || peer_.empty()) return {};
  // Replies gathered earlier in this handler do not wait out the lookup.
  if (wait_ms > 0) flush_held_sends();
  return peer_lookup_->wait(wait_ms);
}

void ClientSocketLogic::refuse(int code) {
  release_socket();
  open_error_ = code;
  state_ = State::refused;
  hold_refusal();
}

void ClientSocketLogic::close() {
  switch (state_) {
    case State::closed:
      return;
    case State::resolving:
    case State::connecting:
    case State::refused:
      // Abandoned quietly: it never connected, so nothing is there to disconnect.
      abandon_lookup();
      release_socket();
      open_error_ = 0;
      state_ = State::closed;
      return;
    case State::active:
    case State::broken:
      release_socket();
      state_ = State::closed;
      fire_disconnect();
      return;
  }
}

std::string ClientSocketLogic::receive_all() {
  if (state_ == State::active) stream_.pull(kReceiveCap);
  std::string bytes = stream_.take_received();
  note_progress();
  return bytes;
}

void ClientSocketLogic::send(std::string_view bytes) {
  if (state_ != State::active) return;
  stream_.send(bytes);
  note_progress();
}

bool ClientSocketLogic::event_held() const {
  if (state_ == State::refused) return true;
  return state_ == State::active && stream_.end() != StreamBuffer::End::none && read_depth_ == 0;
}

void ClientSocketLogic::deliver_held_event() {
  if (state_ == State::refused) {
    const int code = open_error_;
    release_socket();
    open_error_ = 0;
    state_ = State::closed;
    raise_error(code);
  } else if (event_held()) {
    deliver_end();
  }
}

void ClientSocketLogic::lookup_failed(int code) {
  state_ = State::closed;
  raise_error(code);
}

void ClientSocketLogic::connect_failed(int code) {
  release_socket();
  state_ = State::closed;
  raise_error(code);
}

void ClientSocketLogic::connected(std::string peer) {
  peer_ = std::move(peer);
  state_ = State::active;
  on_active();
  std::function<void()> handler = on_connect;
  if (handler) platform_.guarded(handler);
}

void ClientSocketLogic::serviced(bool bytes_came) {
  const std::uint64_t attempt = attempt_;
  const std::weak_ptr<char> life = life_;
  if (bytes_came) {
    deliver_read();
    if (life.expired() || attempt != attempt_ || state_ != State::active) return;
  }
  if (event_held()) deliver_end();
}

void ClientSocketLogic::deliver_read() {
  const std::weak_ptr<char> life = life_;
  stream_.mark_offered();
  ++read_depth_;
  std::function<void()> handler = on_read;
  if (handler) platform_.guarded(handler);
  if (life.expired()) return;
  --read_depth_;
}

// The peer ended the connection: first what it sent before, then the end itself.
void ClientSocketLogic::deliver_end() {
  const std::uint64_t attempt = attempt_;
  const std::weak_ptr<char> life = life_;
  stream_.drain();
  while (stream_.unoffered()) {
    deliver_read();
    if (life.expired() || attempt != attempt_ || state_ != State::active || read_depth_ > 0) return;
  }
  if (stream_.end() == StreamBuffer::End::peer_closed) {
    release_socket();
    state_ = State::closed;
    fire_disconnect();
    return;
  }
  // The socket is dead; what was received stays for receive_all() until the program closes.
  state_ = State::broken;
  release_socket();
  raise_error(stream_.end_code());
}

// The error event. A code the handler leaves standing is reported, and a connection it
// leaves broken is closed, with its disconnect event.
void ClientSocketLogic::raise_error(int code) {
  const std::uint64_t attempt = attempt_;
  const std::weak_ptr<char> life = life_;
  int left = code;
  std::function<void(int&)> handler = on_error;
  if (handler) platform_.guarded([&] { handler(left); });
  if (life.expired() || left == 0) return;
  platform_.report_quietly("socket error " +
                           std::to_string(platform_.error_terms().winsock_number(left)));
  if (attempt == attempt_ && state_ == State::broken) close();
}

void ClientSocketLogic::fire_disconnect() {
  const std::uint64_t attempt = attempt_;
  const std::weak_ptr<char> life = life_;
  std::function<void()> handler = on_disconnect;
  if (handler) platform_.guarded(handler);
  if (life.expired()) return;
  if (attempt == attempt_ && state_ == State::closed) peer_.clear();
}

}  // namespace platform
