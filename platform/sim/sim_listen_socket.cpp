#include "platform/sim/sim_listen_socket.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/sim/sim_platform.h"

namespace platform::sim {

// ---------- one client connection ----------

ConnectionPeer::ConnectionPeer(ListenerPeer& listener, std::string address)
    : listener_(listener), address_(std::move(address)), connection_(*this) {}

std::string ConnectionPeer::take_received() {
  std::string out;
  out.swap(received_);
  return out;
}

void ConnectionPeer::send(std::string_view bytes) {
  if (refused_) throw std::logic_error("sim: send on a client connection the listener refused");
  if (close_queued_)
    throw std::logic_error("sim: send on a client connection the client has closed");
  if (listener_.sim_ == nullptr) return;
  listener_.sim_->post([this, data = std::string(bytes)] { deliver_read(data); });
}

void ConnectionPeer::close() {
  if (close_queued_ || listener_.sim_ == nullptr) return;
  close_queued_ = true;
  listener_.sim_->post([this] { deliver_peer_close(); });
}

namespace {
// The listener binds 127.0.0.1: a peer elsewhere than on the loopback network cannot reach it.
bool on_loopback(const std::string& address) { return address.rfind("127.", 0) == 0; }
}  // namespace

void ConnectionPeer::deliver_accept() {
  if (!listener_.exists() || !listener_.open_ || listener_generation_ != listener_.generation_ ||
      !on_loopback(address_)) {
    refused_ = true;
    return;
  }
  accepted_ = true;
  // It counts before the handler runs.
  listener_.counted_.push_back(this);
  auto handler = listener_.socket_->on_accept;
  if (handler) listener_.sim_->guarded([&] { handler(connection_); });
}

void ConnectionPeer::deliver_read(const std::string& bytes) {
  if (!open() || !listener_.exists()) return;
  inbox_ += bytes;
  auto handler = listener_.socket_->on_client_read;
  ++read_depth_;
  if (handler) listener_.sim_->guarded([&] { handler(connection_); });
  --read_depth_;
  if (read_depth_ == 0 && held_close_) {
    held_close_ = false;
    deliver_peer_close();
  }
}

void ConnectionPeer::deliver_peer_close() {
  if (!open()) return;
  if (!inbox_.empty()) {
    // Whatever the client sent before closing is handled first. Once the program has taken it
    // (receive_all), the close follows at the next message processing, which may be a pumped
    // wait inside the very handler that took it.
    held_close_ = true;
    // The running handler may still take the bytes; if not, the close comes when it returns.
    if (read_depth_ > 0) return;
    // Bytes still unread are offered once more before the end.
    auto handler = listener_.socket_ != nullptr ? listener_.socket_->on_client_read : nullptr;
    ++read_depth_;
    if (handler) listener_.sim_->guarded([&] { handler(connection_); });
    --read_depth_;
    held_close_ = false;
    if (!open()) return;
  }
  closed_by_peer_ = true;
  detach_from_listener();
  run_closed_handler();
}

void ConnectionPeer::detach_from_listener() {
  auto& list = listener_.counted_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  inbox_.clear();
  held_close_ = false;
}

void ConnectionPeer::run_closed_handler() {
  if (!listener_.exists() || listener_.sim_ == nullptr) return;
  auto handler = listener_.socket_->on_client_closed;
  if (handler) listener_.sim_->guarded([&] { handler(connection_); });
}

// ---------- the program's side of it ----------

std::string SimServerConnection::peer_address() const { return peer_.address_; }
PeerOwner SimServerConnection::peer_owner() const { return peer_.owner_; }

std::string SimServerConnection::receive_all() {
  std::string out;
  out.swap(peer_.inbox_);
  // A close held back for these bytes lands at the next message processing, even if that is a
  // pumped wait inside the handler that just took them.
  if (peer_.held_close_ && !out.empty() && peer_.listener_.sim_ != nullptr) {
    ConnectionPeer* peer = &peer_;
    peer_.listener_.sim_->post([peer] { peer->deliver_peer_close(); });
  }
  return out;
}

void SimServerConnection::send(std::string_view bytes) {
  if (!peer_.open()) return;
  if (!peer_.reads_when_told_) {
    peer_.received_.append(bytes);
    return;
  }
  peer_.waiting_.append(bytes);
  if (peer_.waiting_.size() <= kClientSendQueueCap) return;
  // A client that does not read: the connection ends here, and what waited goes with it.
  peer_.waiting_.clear();
  close();
}

std::size_t SimServerConnection::queued() const { return peer_.waiting_.size(); }

std::size_t ConnectionPeer::read_some(std::size_t bytes) {
  const std::size_t n = std::min(bytes, waiting_.size());
  received_.append(waiting_, 0, n);
  waiting_.erase(0, n);
  return n;
}

void SimServerConnection::close() {
  if (!peer_.open()) return;
  peer_.closed_ = true;
  peer_.detach_from_listener();
  // Nested, like a close by the client.
  peer_.run_closed_handler();
}

bool SimServerConnection::closed() const { return !peer_.open(); }

// ---------- the listener's far side ----------

ConnectionPeer& ListenerPeer::connect_client(std::string address) {
  if (!exists()) throw std::logic_error("sim: connect_client, but the listener is destroyed");
  auto peer = std::make_shared<ConnectionPeer>(*this, std::move(address));
  peer->listener_generation_ = generation_;
  clients_.push_back(peer);
  if (sim_ != nullptr) sim_->post([p = peer.get()] { p->deliver_accept(); });
  return *peer;
}

ConnectionPeer& ListenerPeer::client(std::size_t index) {
  if (index >= clients_.size()) throw std::out_of_range("sim: no client with that index");
  return *clients_[index];
}

void ListenerPeer::drop_all() {
  for (ConnectionPeer* c : counted_) {
    c->closed_ = true;
    c->inbox_.clear();
    c->held_close_ = false;
  }
  counted_.clear();
}

// ---------- the program's listener ----------

SimListenSocket::SimListenSocket(std::shared_ptr<ListenerPeer> peer) : peer_(std::move(peer)) {
  peer_->socket_ = this;
}

SimListenSocket::~SimListenSocket() {
  peer_->drop_all();
  peer_->open_ = false;
  peer_->socket_ = nullptr;
  ++peer_->generation_;
}

void SimListenSocket::set_port(int port) {
  if (port == port_) return;
  if (peer_->open_)
    throw SocketError("cannot change the port of an open listener", wsa::kInvalidArgument);
  port_ = port;
}

void SimListenSocket::open() {
  auto& p = *peer_;
  if (p.open_ || p.sim_ == nullptr) return;
  if (port_ < 0 || port_ > 65535) {
    throw SocketError("cannot listen on port " + std::to_string(port_), wsa::kInvalidArgument);
  }
  int port = port_;
  if (port == 0) {
    do {
      port = p.sim_->next_ephemeral_port();
    } while (p.sim_->port_in_use(port, &p));
    port_ = port;
  } else if (p.sim_->port_in_use(port, &p)) {
    throw SocketError("cannot listen on port " + std::to_string(port) + ": address in use (10048)",
                      wsa::kAddressInUse);
  }
  p.port_ = port;
  p.open_ = true;
  ++p.open_count_;
  ++p.generation_;
}

void SimListenSocket::close() {
  auto& p = *peer_;
  if (!p.open_) return;
  p.drop_all();
  p.open_ = false;
  ++p.generation_;
}

ServerConnection& SimListenSocket::connection(std::size_t index) {
  if (index >= peer_->counted_.size())
    throw std::out_of_range("no client connection with that index");
  return peer_->counted_[index]->connection_;
}

}  // namespace platform::sim
