#include "platform/sim/sim_client_socket.h"

#include <stdexcept>
#include <utility>

#include "platform/sim/sim_platform.h"

namespace platform::sim {

// ---------- the far end ----------

std::string ClientSocketPeer::take_sent() {
  std::string out;
  out.swap(sent_);
  return out;
}

bool ClientSocketPeer::connected_or_answered() const {
  return exists() && (active_ || (connecting_ && accept_queued_));
}

void ClientSocketPeer::queue(std::function<void()> action) {
  if (sim_ != nullptr) sim_->post(std::move(action));
}

void ClientSocketPeer::accept_connect(std::string peer_address) {
  if (!can_answer_connect()) {
    throw std::logic_error("sim: accept_connect, but the client socket has no connect to answer");
  }
  connect_answered_ = true;
  accept_queued_ = true;
  lookup_started_ = sim_ != nullptr ? sim_->elapsed() : 0;
  const auto gen = generation_;
  queue([this, gen, address = std::move(peer_address)] { deliver_connect(gen, address); });
}

void ClientSocketPeer::refuse_connect(int code) {
  if (!can_answer_connect()) {
    throw std::logic_error("sim: refuse_connect, but the client socket has no connect to answer");
  }
  connect_answered_ = true;
  const auto gen = generation_;
  queue([this, gen, code] { deliver_refuse(gen, code); });
}

void ClientSocketPeer::send(std::string_view bytes) {
  if (!connected_or_answered())
    throw std::logic_error("sim: send, but the client socket is not connected");
  const auto gen = generation_;
  queue([this, gen, data = std::string(bytes)] { deliver_read(gen, data); });
}

void ClientSocketPeer::close_from_peer() {
  if (!connected_or_answered()) {
    throw std::logic_error("sim: close_from_peer, but the client socket is not connected");
  }
  const auto gen = generation_;
  queue([this, gen] { deliver_peer_close(gen); });
}

void ClientSocketPeer::reset(int code) {
  if (!connected_or_answered())
    throw std::logic_error("sim: reset, but the client socket is not connected");
  const auto gen = generation_;
  queue([this, gen, code] { deliver_reset(gen, code); });
}

void ClientSocketPeer::error(int code) {
  if (!connected_or_answered())
    throw std::logic_error("sim: error, but the client socket is not connected");
  const auto gen = generation_;
  queue([this, gen, code] { deliver_error(gen, code); });
}

void ClientSocketPeer::deliver_connect(std::uint64_t gen, const std::string& peer_address) {
  if (gen != generation_ || !connecting_ || socket_ == nullptr) return;
  connecting_ = false;
  active_ = true;
  dead_ = false;
  peer_address_ = peer_address;
  inbox_.clear();
  auto handler = socket_->on_connect;
  if (handler) sim_->guarded(handler);
}

void ClientSocketPeer::deliver_refuse(std::uint64_t gen, int code) {
  if (gen != generation_ || !connecting_ || socket_ == nullptr) return;
  connecting_ = false;
  ++generation_;
  run_error_handler(code);
}

void ClientSocketPeer::deliver_read(std::uint64_t gen, const std::string& bytes) {
  if (gen != generation_ || !active_ || dead_ || socket_ == nullptr) return;
  inbox_ += bytes;
  auto handler = socket_->on_read;
  ++read_depth_;
  if (handler) sim_->guarded(handler);
  --read_depth_;
  if (read_depth_ == 0 && held_ending_) {
    auto ending = std::move(held_ending_);
    held_ending_ = nullptr;
    ending();
  }
}

void ClientSocketPeer::end_by_peer(std::function<void()> ending) {
  if (read_depth_ > 0) {
    if (!held_ending_) held_ending_ = std::move(ending);
    return;
  }
  ending();
}

bool ClientSocketPeer::offer_unread(std::uint64_t gen) {
  if (gen != generation_ || !active_ || socket_ == nullptr) return false;
  if (inbox_.empty() || dead_) return true;
  auto handler = socket_->on_read;
  ++read_depth_;
  if (handler) sim_->guarded(handler);
  --read_depth_;
  return gen == generation_ && active_ && socket_ != nullptr;
}

void ClientSocketPeer::deliver_peer_close(std::uint64_t gen) {
  if (gen != generation_ || !active_ || socket_ == nullptr) return;
  end_by_peer([this, gen] {
    if (!offer_unread(gen)) return;
    active_ = false;
    dead_ = false;
    ++generation_;
    run_disconnect_handler();
  });
}

void ClientSocketPeer::deliver_reset(std::uint64_t gen, int code) {
  if (gen != generation_ || !active_ || dead_ || socket_ == nullptr) return;
  end_by_peer([this, gen, code] {
    if (!offer_unread(gen) || dead_) return;
    dead_ = true;
    run_error_handler(code);
  });
}

void ClientSocketPeer::deliver_error(std::uint64_t gen, int code) {
  if (gen != generation_ || !active_ || dead_ || socket_ == nullptr) return;
  run_error_handler(code);
}

void ClientSocketPeer::run_error_handler(int code) {
  if (socket_ == nullptr || sim_ == nullptr) return;
  auto handler = socket_->on_error;
  int left = code;
  bool returned = false;
  sim_->guarded([&] {
    if (handler) handler(left);
    returned = true;
  });
  // An error the handler did not mark handled is the socket layer's to report.
  if (returned && left != 0) sim_->report_error("socket error " + std::to_string(left));
}

void ClientSocketPeer::run_disconnect_handler() {
  if (socket_ != nullptr && sim_ != nullptr) {
    auto handler = socket_->on_disconnect;
    if (handler) sim_->guarded(handler);
  }
  if (!active_) {
    peer_address_.clear();
    inbox_.clear();
  }
}

// ---------- the program's side ----------

SimClientSocket::SimClientSocket(std::shared_ptr<ClientSocketPeer> peer) : peer_(std::move(peer)) {
  peer_->socket_ = this;
}

SimClientSocket::~SimClientSocket() {
  auto& p = *peer_;
  p.socket_ = nullptr;
  p.connecting_ = false;
  p.active_ = false;
  p.held_ending_ = nullptr;
  p.peer_address_.clear();
  p.inbox_.clear();
  ++p.generation_;
}

void SimClientSocket::set_host(const std::string& host) {
  if (host == host_) return;
  if (peer_->connecting_ || peer_->active_) {
    throw SocketError("cannot change the host of an open socket", wsa::kInvalidArgument);
  }
  host_ = host;
}

void SimClientSocket::set_port(int port) {
  if (port == port_) return;
  if (peer_->connecting_ || peer_->active_) {
    throw SocketError("cannot change the port of an open socket", wsa::kInvalidArgument);
  }
  port_ = port;
}

void SimClientSocket::open() {
  auto& p = *peer_;
  if (p.connecting_ || p.active_) return;
  ++p.generation_;
  ++p.open_count_;
  p.open_host_ = host_;
  p.open_port_ = port_;
  p.connecting_ = true;
  p.connect_answered_ = false;
  p.accept_queued_ = false;
  p.closed_by_program_ = false;
  p.dead_ = false;
  p.held_ending_ = nullptr;
}

void SimClientSocket::close() {
  auto& p = *peer_;
  if (p.active_) {
    p.active_ = false;
    p.dead_ = false;
    p.held_ending_ = nullptr;
    p.closed_by_program_ = true;
    ++p.generation_;
    // Nested, as a close by the peer would run it.
    p.run_disconnect_handler();
  } else if (p.connecting_) {
    // Abandoned quietly: whatever answer is on its way is dropped.
    p.connecting_ = false;
    p.closed_by_program_ = true;
    ++p.generation_;
  }
}

std::string SimClientSocket::receive_all() {
  std::string out;
  out.swap(peer_->inbox_);
  return out;
}

void SimClientSocket::send(std::string_view bytes) {
  if (peer_->active_ && !peer_->dead_) peer_->sent_.append(bytes);
}

std::string SimClientSocket::peer_name(std::uint32_t wait_ms) {
  SimPlatform* sim = peer_->sim_;
  if (sim == nullptr || peer_->peer_address_.empty()) return {};
  const SimPlatform::ReverseLookup answer = sim->reverse_lookup_answer(peer_->peer_address_);
  const std::uint64_t now = sim->elapsed();
  if (!answer.never) {
    const std::uint64_t at = peer_->lookup_started_ + answer.takes_ms;
    if (at <= now) return answer.name;
    if (at - now <= wait_ms) {
      sim->busy(static_cast<std::uint32_t>(at - now));
      return answer.name;
    }
  }
  sim->busy(wait_ms);
  return {};
}

}  // namespace platform::sim
