// Seeded random schedules of everything the outside world can do to a running gateway, played
// on the sim backend at the top level and at every point where the gateway lets messages run:
// the client's bytes cut anywhere, the client leaving and coming back, a second client, the
// server's frames cut anywhere, PAUSE and SIGN_ON, the server closing, resetting or failing at
// any byte of the sign-on, time passing so that timers fire and pacing waits end, CONNECT and
// DISCONNECT typed at any moment, and the unload. After every step the invariants below must
// hold; a failure names its seed and the command that replays that seed alone.
//
//   GATELINK_SIM_SEED=n    runs seed n only
//   GATELINK_SIM_SEEDS=k   runs seeds 1..k (1000 unless set)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/gateway.h"
#include "gateway/startup.h"
#include "plugin/exports.h"
#include "plugin/host_records.h"
#include "platform/sim/sim_platform.h"
#include "tests/support/forwarding_platform.h"
#include "tests/support/toc_frames.h"
#include "toc/encoding.h"

// Freed memory must not hold the user's password, plain or roasted. The program's own frees
// are watched: the test disarms the check while it plays the far ends, whose buffers are the
// test's and not the program's.
namespace secrets {
bool armed = false;
std::vector<std::string> markers;  // filled before the first schedule
long leaks = 0;

[[gnu::noinline]] void found_one() { asm volatile(""); }  // a place for a breakpoint

void inspect(void* p, std::size_t size) {
  if (!armed || !p) return;
  const std::string_view block(static_cast<const char*>(p), size);
  for (const auto& m : markers)
    if (block.find(m) != std::string_view::npos) {
      ++leaks;
      found_one();
    }
}

// Sets `armed` for its scope, and puts back what it was.
struct Scope {
  explicit Scope(bool on) : before(armed) { armed = on; }
  ~Scope() { armed = before; }
  bool before;
};
}  // namespace secrets

namespace secrets {
// Out of line, so that the compiler does not pair a free() with a new it can see.
// Cleared as handed out: a block counts for what was written into it during its life, not
// for what an earlier owner left in that memory.
[[gnu::noinline]] void* take(std::size_t size) { return std::calloc(1, size ? size : 1); }
[[gnu::noinline]] void give_back(void* p) { std::free(p); }
}  // namespace secrets

void operator delete(void* p, std::size_t size) noexcept {
  secrets::inspect(p, size);
  secrets::give_back(p);
}
void operator delete(void* p) noexcept { secrets::give_back(p); }
void* operator new(std::size_t size) {
  if (void* p = secrets::take(size)) return p;
  throw std::bad_alloc();
}

namespace {

// What the schedules reached, summed over the seeds: a schedule that never signs on or never
// lets messages run checks little, so the run says how much it covered.
struct Reach {
  long steps = 0, points = 0, deepest = 0, sign_ons = 0, teardowns = 0, messages = 0, replays = 0,
       unloads_mid_run = 0;
};
Reach g_reach;

using platform::sim::ClientSocketPeer;
using platform::sim::ConnectionPeer;
using platform::sim::SimPlatform;

int g_host_requests = 0;

std::int32_t GL_CDECL count_request(const char*, const char*, void*) {
  ++g_host_requests;
  return 0;
}

// What the gateway sent on a client connection it had closed.
std::vector<std::string> g_misdirected;
long g_dropped_by_socket = 0;

// The sim's sockets as the gateway holds them, with a look at every send: bytes for a
// connection that the program has closed, or for a socket that is not connected, are a fault
// of the program (a peer that went away unseen is not: the program cannot know yet).
// A client socket not connected drops what it is given, which the gateway relies on.
class CheckedClientSocket : public platform::ClientSocket {
 public:
  explicit CheckedClientSocket(std::unique_ptr<platform::ClientSocket> inner)
      : inner_(std::move(inner)) {
    inner_->on_connect = [this] {
      if (on_connect) on_connect();
    };
    inner_->on_read = [this] {
      if (on_read) on_read();
    };
    inner_->on_disconnect = [this] {
      if (on_disconnect) on_disconnect();
    };
    inner_->on_error = [this](int& code) {
      if (on_error) on_error(code);
    };
  }
  void set_host(const std::string& host) override { inner_->set_host(host); }
  std::string host() const override { return inner_->host(); }
  void set_port(int port) override { inner_->set_port(port); }
  int port() const override { return inner_->port(); }
  void open() override { inner_->open(); }
  void close() override { inner_->close(); }
  bool active() const override { return inner_->active(); }
  bool connecting() const override { return inner_->connecting(); }
  std::string receive_all() override { return inner_->receive_all(); }
  void send(std::string_view bytes) override {
    // Commands typed while not connected are written all the same, and the socket drops
    // them as every backend does: counted, not a fault.
    if (!inner_->active()) ++g_dropped_by_socket;
    inner_->send(bytes);
    // What the far end got is taken off it at once, out of the program's sight: its growing
    // buffer is the test's, and would otherwise free blocks holding the program's bytes.
    const secrets::Scope off(false);
    if (taken_by_far_end) taken_by_far_end();
  }
  std::string peer_address() const override { return inner_->peer_address(); }
  std::string peer_name(std::uint32_t wait_ms) override { return inner_->peer_name(wait_ms); }

  static inline std::function<void()> taken_by_far_end;

 private:
  std::unique_ptr<platform::ClientSocket> inner_;
};

class CheckedConnection : public platform::ServerConnection {
 public:
  explicit CheckedConnection(platform::ServerConnection& inner) : inner_(inner) {}
  std::string peer_address() const override { return inner_.peer_address(); }
  platform::PeerOwner peer_owner() const override { return inner_.peer_owner(); }
  std::string receive_all() override { return inner_.receive_all(); }
  void send(std::string_view bytes) override {
    if (inner_.closed())
      g_misdirected.push_back("closed client connection: " + std::string(bytes.substr(0, 60)));
    inner_.send(bytes);
  }
  std::size_t queued() const override { return inner_.queued(); }
  void close() override { inner_.close(); }
  bool closed() const override { return inner_.closed(); }

 private:
  platform::ServerConnection& inner_;
};

class CheckedListenSocket : public platform::ListenSocket {
 public:
  explicit CheckedListenSocket(std::unique_ptr<platform::ListenSocket> inner)
      : inner_(std::move(inner)) {
    inner_->on_accept = [this](platform::ServerConnection& c) {
      if (on_accept) on_accept(wrap(c));
    };
    inner_->on_client_read = [this](platform::ServerConnection& c) {
      if (on_client_read) on_client_read(wrap(c));
    };
    inner_->on_client_closed = [this](platform::ServerConnection& c) {
      if (on_client_closed) on_client_closed(wrap(c));
    };
  }
  void set_port(int port) override { inner_->set_port(port); }
  int port() const override { return inner_->port(); }
  void open() override { inner_->open(); }
  void close() override { inner_->close(); }
  bool is_open() const override { return inner_->is_open(); }
  int bound_port() const override { return inner_->bound_port(); }
  std::size_t connection_count() const override { return inner_->connection_count(); }
  platform::ServerConnection& connection(std::size_t index) override {
    return wrap(inner_->connection(index));
  }

 private:
  // The sim's connections live as long as the platform: one wrapper each, kept.
  CheckedConnection& wrap(platform::ServerConnection& inner) {
    auto& slot = wrappers_[&inner];
    if (!slot) slot = std::make_unique<CheckedConnection>(inner);
    return *slot;
  }
  std::unique_ptr<platform::ListenSocket> inner_;
  std::map<platform::ServerConnection*, std::unique_ptr<CheckedConnection>> wrappers_;
};

// The gateway's platform: the sim, with a hook at every point where the gateway lets
// messages run, so that the world can act right there.
class Hooked : public test_support::ForwardingPlatform {
 public:
  explicit Hooked(SimPlatform& sim) : ForwardingPlatform(sim), sim_(sim) {}
  std::function<void()> at_point;
  int depth = 0;

  void process_messages() override {
    ++depth;
    ++g_reach.points;
    if (depth > g_reach.deepest) g_reach.deepest = depth;
    if (at_point) {
      const secrets::Scope off(false);
      sim_.guarded(at_point);
    }
    sim_.process_messages();
    --depth;
  }
  std::unique_ptr<platform::ClientSocket> create_client_socket() override {
    return std::make_unique<CheckedClientSocket>(sim_.create_client_socket());
  }
  std::unique_ptr<platform::ListenSocket> create_listen_socket() override {
    return std::make_unique<CheckedListenSocket>(sim_.create_listen_socket());
  }

 private:
  SimPlatform& sim_;
};

// The numbers n of every "im<n>z" in `text`, in order: the server numbers its messages so.
std::vector<int> message_numbers(std::string_view text) {
  std::vector<int> out;
  for (std::size_t at = text.find("im"); at != std::string_view::npos;
       at = text.find("im", at + 2)) {
    std::size_t end = at + 2;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > at + 2 && end < text.size() && text[end] == 'z')
      out.push_back(std::stoi(std::string(text.substr(at + 2, end - at - 2))));
  }
  return out;
}

std::vector<std::string> lines_of(std::string_view bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    auto lf = bytes.find('\n', start);
    const auto end = lf == std::string_view::npos ? bytes.size() : lf + 1;
    out.emplace_back(bytes.substr(start, end - start));
    start = end;
  }
  return out;
}

bool is_buddy_message(std::string_view line) {
  return line.find("-AIM!") != std::string_view::npos &&
         line.find(" PRIVMSG ") != std::string_view::npos;
}

const std::string kDir = "/home/joe/.config/gatelink/";
const std::string kPassword = "pw-4B1D-secret-w0rd";  // longer than a short string
const std::size_t kPiece = kPassword.size() - 1;
const std::string kConnectLine = "PRIVMSG #CONTACT_LIST :CONNECT alice " + kPassword + "\r\n";

class World {
 public:
  explicit World(std::uint32_t seed) : rng_(seed), hooked_(sim_) {
    sim_.set_random_seed(seed);
    sim_.set_reverse_lookup("127.0.0.1", "toc.local");
    g_host_requests = 0;
    g_misdirected.clear();
    secrets::leaks = 0;
    if (secrets::markers.empty())
      secrets::markers = {kPassword, roast_password(kPassword, "Tic/Toc")};
    gateway_startup(gw_, hooked_);
    TLoadRecord load{};
    load.settings_dir = kDir.c_str();
    load.host_text = "test host";
    load.callback = &count_request;
    plugin_main("load", &load);
    plugin_main("initialLoad", nullptr);
    plugin_main("start", nullptr);
    idle(1);  // the start-up tick opens the listener
    auto& cb = gw_.toc.callbacks;
    auto im = cb.im_received;
    // Where each message went is seen at the moment it is shown: the rules of the output
    // (a live client, the playback, nowhere while two clients are connected) decide then.
    cb.im_received = [this, im](std::string_view from, std::string_view text, bool autoresp) {
      const auto clients_before = received_sizes();
      const auto playback_before = gw_.irc.playback.size();
      const auto connections = gw_.irc.irc_listener->connection_count();
      if (im) im(from, text, autoresp);
      int where = kNowhere;
      for (std::size_t i = 0; i < clients_before.size(); ++i)
        if (clients_[i]->received().size() != clients_before[i]) where = static_cast<int>(i);
      if (gw_.irc.playback.size() != playback_before) where = kPlayback;
      for (int n : message_numbers(text)) {
        handed_.push_back(n);
        if (where == kNowhere && connections < 2)
          ADD_FAILURE() << "message im" << n << "z went nowhere with " << connections
                        << " client connection(s)";
        destination_.push_back(where);
      }
    };
    auto status = cb.status_changed;
    cb.status_changed = [this, status](toc_status s, std::string_view detail) {
      if (status) status(s, detail);
      if (s == toc_status::disconnected) mark_teardown();
      if (s == toc_status::signed_on) {
        ++g_reach.sign_ons;
        // "welcome to AIM" belongs to a connection that is up and signed on, never to one
        // that has ended meanwhile.
        if (!gw_.toc.signed_on || !gw_.toc.toc_socket->active())
          ADD_FAILURE() << "signed on reported for a connection that is not signed on";
      }
    };
    hooked_.at_point = [this] { at_point(); };
    CheckedClientSocket::taken_by_far_end = [this] {
      toc_received_ += server().take_sent().size();
    };
  }

  ~World() {
    hooked_.at_point = nullptr;
    CheckedClientSocket::taken_by_far_end = nullptr;
    if (!unloaded_) unload();
  }

  // One schedule; returns at the first broken invariant (a gtest failure).
  void run(int steps) {
    for (int i = 0; i < steps && !unloaded_; ++i) {
      step_ = i;
      ++g_reach.steps;
      top_level_step();
      check();
      if (::testing::Test::HasFailure()) return;
    }
    if (unloaded_) ++g_reach.unloads_mid_run;
    if (!unloaded_) unload();
    g_reach.messages += static_cast<long>(handed_.size());
    for (auto* c : clients_)
      for (const auto& line : lines_of(c->received()))
        if (line.find("End of playback.") != std::string::npos) ++g_reach.replays;
    check_after_unload();
  }

  // ----- scripted: the sign-on cut at one byte -----
  enum class Cut { close, reset, error, user_disconnects, user_connects_again };
  // A registered client types CONNECT; the server's sign-on stops after `bytes` bytes with
  // `cut`; then the user connects again and that sign-on completes with a message. The
  // invariants hold throughout, and the second connection works as a first one would.
  void cut_sign_on(std::size_t bytes, Cut cut) {
    hooked_.at_point = nullptr;  // this script alone
    client_connects();
    flush_client();
    type_line(kConnectLine);
    server_answers_connect(false);
    deliver();
    ASSERT_TRUE(server_live()) << "the first connect was not answered\n" << last_lines(20);
    if (bytes > server_pending_.size()) bytes = server_pending_.size();
    server().send(server_pending_.substr(0, bytes));
    server_pending_.erase(0, bytes);
    deliver();
    switch (cut) {
      case Cut::close:
        server().close_from_peer();
        server_open_ = false;
        break;
      case Cut::reset:
        server().reset(10054);
        server_open_ = false;
        break;
      case Cut::error:
        server().error(10060);
        break;
      case Cut::user_disconnects:
        type_line("PRIVMSG #CONTACT_LIST :DISCONNECT\r\n");
        break;
      case Cut::user_connects_again:
        type_line(kConnectLine);
        break;
    }
    deliver();
    idle(3000);
    check();
    if (::testing::Test::HasFailure()) return;
    if (!server_live()) {
      type_line(std::string("PRIVMSG #CONTACT_LIST :DISCONNECT\r\n") + kConnectLine);
      server_answers_connect(false);
      deliver();
    }
    server_pending_ += frame("IM_IN:" + bud('x') + ":F:im" + std::to_string(++im_count_) + "z");
    server().send(server_pending_);
    server_pending_.clear();
    idle(10000);
    check();
    if (::testing::Test::HasFailure()) return;
    EXPECT_TRUE(gw_.toc.signed_on);
    ASSERT_FALSE(handed_.empty());
    EXPECT_EQ(handed_.back(), im_count_) << "the last message was not handled";
    EXPECT_EQ(destination_.back(), 0) << "the last message did not reach the client";
  }
  // The bytes of the server's sign-on, as a connection begins.
  std::size_t sign_on_length() {
    const auto saved = server_seq_;
    const std::size_t n = sign_on_bytes().size();
    server_seq_ = saved;
    return n;
  }

  std::string trace() const {
    std::ostringstream out;
    out << "step " << step_ << ", last actions:";
    // All of them when one seed is replayed; the last few otherwise.
    const bool all = std::getenv("GATELINK_SIM_SEED") != nullptr;
    const std::size_t from = all || log_.size() <= 12 ? 0 : log_.size() - 12;
    for (std::size_t i = from; i < log_.size(); ++i) out << "\n  " << log_[i];
    if (all)
      for (std::size_t c = 0; c < clients_.size(); ++c)
        out << "\nclient " << c + 1 << " received:\n" << clients_[c]->received();
    return out.str();
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }
  void note(std::string what) { log_.push_back(std::move(what)); }

  // The gateway's only TOC socket and only listener, behind their checking wrappers.
  ClientSocketPeer& server() { return sim_.client_socket(0); }

  // The program runs: what it frees is watched.
  void deliver() {
    const secrets::Scope on(true);
    sim_.run_pending();
  }
  void idle(std::uint32_t ms) {
    const secrets::Scope on(true);
    sim_.advance(ms);
  }

  // ----- the IRC client -----
  void client_connects() {
    auto& c = sim_.listener(0).connect_client("127.0.0.1");
    clients_.push_back(&c);
    client_pending_.push_back("NICK joe\r\nUSER joe 0 * :Joe\r\n");
    note("client " + std::to_string(clients_.size()) + " connects");
  }
  ConnectionPeer* live_client(std::size_t& index) {
    for (std::size_t i = clients_.size(); i-- > 0;)
      if (!clients_[i]->closed() && !clients_[i]->closed_by_peer() && !client_closing_.count(i)) {
        index = i;
        return clients_[i];
      }
    return nullptr;
  }
  void client_types() {
    std::size_t i = 0;
    if (!live_client(i)) return;
    static const char* const kLines[] = {
        "",  // CONNECT, with the password
        "PRIVMSG #CONTACT_LIST :DISCONNECT\r\n",
        "PING :x\r\n",
        "WHOIS bud%x-AIM\r\n",
        "PRIVMSG bud%x-AIM :hello\r\n",
        "PRIVMSG bud%y-AIM :one\r\ntwo\r\n",
        "JOIN #CONTACT_LIST\r\n",
        "PRIVMSG #CONTACT_LIST :ADDBUDDY carol\r\n",
    };
    const bool connected = gw_.toc.toc_socket->active() || gw_.toc.toc_socket->connecting();
    const int which = !connected && chance(50) ? 0 : pick(8);
    std::string line = which == 0 ? kConnectLine : kLines[which];
    const auto mark = line.find('%');
    if (mark != std::string::npos) line.replace(mark, 1, std::to_string(server_gen_));
    client_pending_[i] += line;
    note("client " + std::to_string(i + 1) + " types " +
         (which == 0 ? std::string("CONNECT") : line.substr(0, line.size() - 2)));
  }
  void client_sends_bytes() {
    std::size_t i = 0;
    ConnectionPeer* c = live_client(i);
    if (!c || client_pending_[i].empty()) return;
    std::size_t n = 1 + static_cast<std::size_t>(pick(static_cast<int>(client_pending_[i].size())));
    // The far end never holds the whole password in one piece (its queued reads are the
    // test's, not the program's): a freed block holding it is then the program's.
    const auto password = client_pending_[i].find(kPassword);
    if (password != std::string::npos && password + kPassword.size() <= n)
      n = password + kPassword.size() - 1;
    c->send(client_pending_[i].substr(0, n));
    client_pending_[i].erase(0, n);
    note("client " + std::to_string(i + 1) + " sends " + std::to_string(n) + " bytes");
  }
  void client_leaves() {
    std::size_t i = 0;
    ConnectionPeer* c = live_client(i);
    if (!c) return;
    c->close();
    client_closing_.insert(i);
    note("client " + std::to_string(i + 1) + " closes");
  }

  // ----- the TOC server -----
  std::string frame(std::string_view text) {
    return test_support::flap_frame(2, ++server_seq_, text);
  }
  std::string bud(char which) const { return "bud" + std::to_string(server_gen_) + which; }

  void server_answers_connect(bool may_refuse = true) {
    auto& s = server();
    if (!s.connecting() || s.open_count() == answered_) return;
    answered_ = s.open_count();
    if (may_refuse && chance(15)) {
      s.refuse_connect(10061);
      note("server refuses the connect");
      return;
    }
    s.accept_connect("127.0.0.1");
    ++server_gen_;
    server_open_ = true;
    server_pending_ = sign_on_bytes();
    note("server accepts connection " + std::to_string(server_gen_));
  }
  std::string sign_on_bytes() {
    return test_support::signon_frame(1) + frame("SIGN_ON:TOC1.0") + frame("NICK:Alice") +
           frame("CONFIG:m 1\ng Buddies\nb " + bud('x') + "\nb " + bud('y') + "\n") +
           frame("UPDATE_BUDDY:" + bud('x') + ":T:0:1000:0: O");
  }
  // The live client's line, sent whole; what it has pending goes first.
  void type_line(const std::string& line) {
    std::size_t i = 0;
    if (!live_client(i)) return;
    client_pending_[i] += line;
    flush_client();
  }
  // In reads shorter than the password (see client_sends_bytes).
  void flush_client() {
    std::size_t i = 0;
    ConnectionPeer* c = live_client(i);
    if (!c) return;
    for (std::size_t at = 0; at < client_pending_[i].size(); at += kPiece)
      c->send(std::string_view(client_pending_[i]).substr(at, kPiece));
    client_pending_[i].clear();
    deliver();
  }
  bool server_live() {
    auto& s = server();
    if (server_open_ && !s.active() && !s.connecting()) server_open_ = false;
    return server_open_ && s.active();
  }
  void server_queues() {
    if (!server_live()) return;
    switch (pick(6)) {
      case 0:
      case 1:
      case 2:
        server_pending_ += frame("IM_IN:" + bud('x') + ":F:im" + std::to_string(++im_count_) + "z");
        break;
      case 3:
        server_pending_ += frame("UPDATE_BUDDY:" + bud('y') + ":" + (chance(50) ? "T" : "F") +
                                 ":0:1000:0: O" + (chance(50) ? "U" : ""));
        break;
      case 4:
        server_pending_ +=
            frame("PAUSE") +
            frame("IM_IN:" + bud('y') + ":T:im" + std::to_string(++im_count_) + "z") +
            frame("SIGN_ON:TOC1.0");
        break;
      default:
        server_pending_ += frame("ERROR:901:" + bud('y'));
        break;
    }
  }
  void server_sends_bytes() {
    if (!server_live() || server_pending_.empty()) return;
    const std::size_t n =
        1 + static_cast<std::size_t>(pick(static_cast<int>(server_pending_.size())));
    server().send(server_pending_.substr(0, n));
    server_pending_.erase(0, n);
    note("server sends " + std::to_string(n) + " bytes");
  }
  void server_ends() {
    if (!server_live()) return;
    switch (pick(3)) {
      case 0:
        server().close_from_peer();
        note("server closes");
        break;
      case 1:
        server().reset(10054);
        note("server resets");
        break;
      default:
        server().error(10060);
        note("server reports error 10060");
        return;  // goes on
    }
    server_open_ = false;
    server_pending_.clear();
  }

  // A world action that may come at any point: everything but time and the unload. The
  // weights keep a schedule moving: a client mostly present, connections mostly answered,
  // the server mostly talking, endings rare enough that sign-ons complete.
  void world_action() {
    std::size_t index = 0;
    const bool have_client = live_client(index) != nullptr;
    const double weights[] = {
        5,                      // client sends some of its bytes
        3,                      // client types a line
        0.4,                    // client leaves
        have_client ? 0.2 : 3,  // a client connects (a second one, when one is there)
        3,                      // server answers a connect
        5,                      // server sends some of its bytes
        3,                      // server has more to say
        0.3,                    // server ends the connection
    };
    std::discrete_distribution<int> action(std::begin(weights), std::end(weights));
    switch (action(rng_)) {
      case 0:
        client_sends_bytes();
        break;
      case 1:
        client_types();
        break;
      case 2:
        client_leaves();
        break;
      case 3:
        client_connects();
        break;
      case 4:
        server_answers_connect();
        break;
      case 5:
        server_sends_bytes();
        break;
      case 6:
        server_queues();
        break;
      default:
        server_ends();
        break;
    }
  }

  void at_point() {
    if (hooked_.depth > 12 || unloaded_ || stopped_ || !chance(25)) return;
    if (chance(1)) {
      // The host is told to stop while a handler waits (a signal, the user quitting); the
      // unload follows from its own loop.
      note("host stops");
      stopped_ = true;
      plugin_main("stop", nullptr);
      return;
    }
    world_action();
    if (chance(10)) sim_.busy(static_cast<std::uint32_t>(pick(2000)));
  }

  void top_level_step() {
    if (stopped_) {
      note("unload after the stop");
      unload();
      return;
    }
    const int what = pick(20);
    if (what < 14) {
      world_action();
      deliver();
    } else if (what < 19) {
      static const std::uint32_t kSteps[] = {1, 10, 200, 1000, 1500, 5000, 8000};
      const auto ms = kSteps[pick(7)];
      note("time passes " + std::to_string(ms) + " ms");
      idle(ms);
    } else if (chance(2)) {
      note("unload");
      unload();
    }
  }

  void unload() {
    const secrets::Scope on(true);
    unloaded_ = true;
    plugin_main("stop", nullptr);
    plugin_main("unload", nullptr);
    gateway_shutdown(gw_);
  }

  // ----- the invariants -----
  static constexpr int kPlayback = -1;
  static constexpr int kNowhere = -2;

  std::string last_lines(std::size_t n) const {
    if (clients_.empty()) return "";
    const auto lines = lines_of(clients_.back()->received());
    std::string out;
    for (std::size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i)
      out += "  " + lines[i];
    return out;
  }
  std::string last_playback(std::size_t n) const {
    const auto& lines = gw_.irc.playback;
    std::string out;
    std::size_t i = 0;
    for (const auto& entry : lines)
      if (i++ + n >= lines.size()) out += "  " + entry.line;
    return out;
  }
  std::vector<std::size_t> received_sizes() const {
    std::vector<std::size_t> out;
    for (auto* c : clients_) out.push_back(c->received().size());
    return out;
  }
  std::vector<int> sent_to(int where) const {
    std::vector<int> out;
    for (std::size_t i = 0; i < handed_.size(); ++i)
      if (destination_[i] == where) out.push_back(handed_[i]);
    return out;
  }

  void mark_teardown() {
    for (int g = 1; g <= server_gen_; ++g) {
      old_names_.insert("bud" + std::to_string(g) + "x");
      old_names_.insert("bud" + std::to_string(g) + "y");
    }
    client_marks_.clear();
    for (auto* c : clients_) client_marks_.push_back(c->received().size());
    playback_mark_ = gw_.irc.playback.size();
    note("teardown");
    ++g_reach.teardowns;
  }

  // A line from an old buddy (its JOIN, PART, away, message). Replies to what the user typed
  // may name anyone.
  void check_no_old_buddy(const std::string& line, const char* where) {
    for (const auto& name : old_names_)
      if (line.rfind(":" + name + "-AIM!", 0) == 0) {
        ADD_FAILURE() << "after the teardown, " << where << " got a line about " << name << ": "
                      << line;
        return;
      }
  }

  void check() {
    ASSERT_EQ(sim_.errors(), std::vector<std::string>{});
    ASSERT_EQ(secrets::leaks, 0) << "freed memory held the password";
    ASSERT_EQ(g_misdirected, std::vector<std::string>{}) << "sent where nothing could take it";
    if (unloaded_) return;
    // Messages are handled once each, in the order the server sent them; each reached the
    // place it was shown at once: a client's live lines, or the playback and from there one
    // replay, in order.
    for (std::size_t i = 1; i < handed_.size(); ++i)
      ASSERT_LT(handed_[i - 1], handed_[i]) << "messages handled twice or out of order";
    std::vector<int> replayed;
    for (std::size_t c = 0; c < clients_.size(); ++c) {
      std::vector<int> live;
      bool replaying = false;
      for (const auto& line : lines_of(clients_[c]->received())) {
        if (line.find("Welcome back, heres what happened") != std::string::npos) replaying = true;
        if (line.find("End of playback.") != std::string::npos) replaying = false;
        if (!is_buddy_message(line)) continue;
        for (int n : message_numbers(line)) (replaying ? replayed : live).push_back(n);
      }
      ASSERT_EQ(live, sent_to(static_cast<int>(c))) << "live messages of client " << c + 1;
    }
    for (const auto& [time, line] : gw_.irc.playback)
      if (is_buddy_message(line))
        for (int n : message_numbers(line)) replayed.push_back(n);
    ASSERT_EQ(replayed, sent_to(kPlayback)) << "messages kept for an absent client, then replayed";
    // The table holds only the signed-on connection's buddies.
    if (!gw_.toc.signed_on) {
      ASSERT_EQ(gw_.toc.buddy_last, -1)
          << "not signed on, yet " << gw_.toc.buddies.front().screen_name
          << " is in the table; the socket is "
          << (gw_.toc.toc_socket->active() ? "active" : "inactive")
          << (gw_.toc.toc_paused ? ", paused" : "") << "; the client's last lines:\n"
          << last_lines(12) << "the playback's last lines:\n"
          << last_playback(12);
      ASSERT_TRUE(gw_.toc.buddies.empty());
    }
    ASSERT_EQ(static_cast<std::int64_t>(gw_.toc.buddies.size()), gw_.toc.buddy_last + 1);
    // Nothing new mentions a buddy of an ended connection (replayed lines are old news).
    for (std::size_t i = 0; i < client_marks_.size(); ++i) {
      bool replaying = false;
      for (const auto& line :
           lines_of(std::string_view(clients_[i]->received()).substr(client_marks_[i]))) {
        if (line.find("Welcome back, heres what happened") != std::string::npos) replaying = true;
        if (line.find("End of playback.") != std::string::npos) replaying = false;
        if (!replaying) check_no_old_buddy(line, ("client " + std::to_string(i + 1)).c_str());
      }
    }
    for (std::size_t i = clients_.size() > client_marks_.size() ? client_marks_.size()
                                                                : clients_.size();
         i < clients_.size(); ++i) {
      bool replaying = false;
      for (const auto& line : lines_of(clients_[i]->received())) {
        if (line.find("Welcome back, heres what happened") != std::string::npos) replaying = true;
        if (line.find("End of playback.") != std::string::npos) replaying = false;
        if (!replaying && !old_names_.empty())
          check_no_old_buddy(line, ("client " + std::to_string(i + 1)).c_str());
      }
    }
    if (gw_.irc.playback.size() < playback_mark_) playback_mark_ = 0;
    std::size_t i = 0;
    for (const auto& entry : gw_.irc.playback)
      if (i++ >= playback_mark_) check_no_old_buddy(entry.line, "the playback");
  }

  void check_after_unload() {
    if (::testing::Test::HasFailure()) return;
    std::vector<std::size_t> before;
    for (auto* c : clients_) before.push_back(c->received().size());
    const std::size_t sent = toc_received_ + sim_.client_socket(0).sent().size();
    const int requests = g_host_requests;
    idle(30000);
    for (std::size_t i = 0; i < clients_.size(); ++i)
      EXPECT_EQ(clients_[i]->received().size(), before[i]) << "client " << i + 1 << " after unload";
    EXPECT_EQ(toc_received_ + sim_.client_socket(0).sent().size(), sent)
        << "TOC bytes after unload";
    EXPECT_EQ(g_host_requests, requests) << "host requests after unload";
    EXPECT_EQ(sim_.errors(), std::vector<std::string>{});
  }

  std::mt19937 rng_;
  SimPlatform sim_;  // before everything that holds a component
  Hooked hooked_;
  TGateway gw_;
  bool unloaded_ = false;
  bool stopped_ = false;
  int step_ = 0;
  std::vector<std::string> log_;

  std::vector<ConnectionPeer*> clients_;
  std::vector<std::string> client_pending_;
  std::set<std::size_t> client_closing_;

  int server_gen_ = 0;
  int answered_ = 0;
  bool server_open_ = false;
  unsigned server_seq_ = 0;
  std::string server_pending_;
  std::size_t toc_received_ = 0;  // bytes the server took
  int im_count_ = 0;

  std::vector<int> handed_;
  std::vector<int> destination_;  // a client's index, kPlayback or kNowhere
  std::set<std::string> old_names_;
  std::vector<std::size_t> client_marks_;
  std::size_t playback_mark_ = 0;
};

std::vector<std::uint32_t> seeds() {
  if (const char* one = std::getenv("GATELINK_SIM_SEED"))
    return {static_cast<std::uint32_t>(std::strtoul(one, nullptr, 10))};
  std::uint32_t count = 1000;
  if (const char* many = std::getenv("GATELINK_SIM_SEEDS"))
    count = static_cast<std::uint32_t>(std::strtoul(many, nullptr, 10));
  std::vector<std::uint32_t> out;
  for (std::uint32_t s = 1; s <= count; ++s) out.push_back(s);
  return out;
}

// Every byte of the sign-on, and every way it can be cut there: the server closing,
// resetting or reporting an error, the user typing DISCONNECT or CONNECT again.
TEST(SignOnCut, AtEveryByteTheNextConnectionSignsOnAndShowsItsMessage) {
  const std::size_t length = World(1).sign_on_length();
  ASSERT_GT(length, 60u);
  const World::Cut cuts[] = {World::Cut::close, World::Cut::reset, World::Cut::error,
                             World::Cut::user_disconnects, World::Cut::user_connects_again};
  const char* const names[] = {"server closes", "server resets", "server error", "user disconnects",
                               "user connects again"};
  for (std::size_t c = 0; c < std::size(cuts); ++c)
    for (std::size_t bytes = 0; bytes <= length; ++bytes) {
      SCOPED_TRACE(std::string(names[c]) + " after " + std::to_string(bytes) + " bytes");
      {
        World world(1);
        world.cut_sign_on(bytes, cuts[c]);
        if (::testing::Test::HasFailure()) ADD_FAILURE() << world.trace();
      }
      if (::testing::Test::HasFailure()) return;
    }
}

TEST(RandomSchedules, EveryInvariantHoldsAfterEveryStep) {
  g_reach = Reach{};
  g_dropped_by_socket = 0;
  for (const auto seed : seeds()) {
    {
      World world(seed);
      world.run(300);
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "seed " << seed << " failed at " << world.trace()
                      << "\nreplay: GATELINK_SIM_SEED=" << seed
                      << " " GATELINK_SIM_STRESS_BINARY " --gtest_filter=RandomSchedules.*";
      }
    }
    if (::testing::Test::HasFailure()) return;
  }
  std::cout << "seeds " << seeds().size() << ": steps " << g_reach.steps << ", message points "
            << g_reach.points << " (deepest nesting " << g_reach.deepest << "), sign-ons "
            << g_reach.sign_ons << ", teardowns " << g_reach.teardowns << ", messages "
            << g_reach.messages << ", replays " << g_reach.replays << ", unloads mid-run "
            << g_reach.unloads_mid_run << ", TOC writes dropped while not connected "
            << g_dropped_by_socket << "\n";
}

}  // namespace
