#pragma once
// The sim backend: a deterministic Platform for tests.
//
//   platform::sim::SimPlatform sim;          // virtual clock at 0 (sim.set_time(...) to move it)
//   TGateway gw;  gw.use_platform(sim);      // build components through sim as usual
//
// Time. tick_count() is the virtual clock. It moves only when the program waits
// (wait_for_message jumps to the next due event or timer, or to the deadline) and when the
// test calls advance(ms), which behaves like the program idling in its message loop for ms:
// every event and timer tick that falls due is delivered at its own moment, in time order.
// busy(ms) moves it without delivering anything (a program busy in one handler).
//
// Delivery. Every event (socket events, timer ticks, scheduled test actions) runs only inside
// process_messages(): from the program's own pumped waits or from the test's run_pending() /
// advance(). process_messages() delivers everything due at the current virtual time, including
// what handlers queue meanwhile; it is re-entrant and never delivers an event twice. Every
// handler runs through Platform::guarded; what escapes lands in errors().
//
// The far ends. Each socket the program creates gets a peer that the test drives:
//   auto& toc = sim.peer(*gw.toc.toc_socket);  // or sim.client_socket(0)
//   toc.accept_connect();                    // after the program's open(); connect event queued
//   toc.send(bytes);                         // one read event per call
//   sim.run_pending();                       // now the handlers run
//   toc.take_sent();                         // what the program wrote
//   toc.close_from_peer(); toc.reset(10054); toc.error(10060); toc.refuse_connect(10061);
//
//   auto& irc = sim.peer(*gw.irc.irc_listener);  // or sim.listener(0)
//   auto& client = irc.connect_client("127.0.0.1");   // accept event queued
//   client.send("NICK joe\r\n"); sim.run_pending(); client.take_received(); client.close();
//
// Scripting a moment: sim.after(100, [&] { toc.send(frame); }) runs the action as a message
// 100 ms from now, e.g. while the program sits in pumped_wait.
//
// Peer-caused endings come after the data that preceded them. On a client socket a disconnect
// (or reset) caused by the far end while that socket's read handler is running is held back
// and delivered right after the outermost read handler returns. A listener connection's client
// close is held back only until the program has taken the bytes received before it
// (receive_all): it then lands at the next message processing, a pumped wait inside the read
// handler included, and the connection stops counting there. A close by the program runs its
// disconnect or client-closed handling nested inside close().
//
// Also at hand: errors() (what reached the boundary), set_local_time_text(), set_next_random(),
// set_reverse_lookup(), in-memory INI files (set_ini_file / ini_file), take_port().
//
// Declare the platform first in a fixture. A component that outlives it runs no handlers.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_client_socket.h"
#include "platform/sim/sim_listen_socket.h"
#include "platform/sim/sim_timer.h"

namespace platform::sim {

class SimPlatform : public Platform {
 public:
  SimPlatform();
  ~SimPlatform() override;
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  // ===== Platform =====
  void process_messages() override;
  void wait_for_message(std::uint32_t timeout_ms) override;
  std::uint32_t tick_count() override { return now(); }
  std::string local_time_text() override { return local_time_text_; }
  // set_utc_time_ms() plus the virtual time since; 2027-01-01 12:00:00 UTC at construction.
  std::int64_t utc_now_ms() override {
    return utc_base_ms_ + static_cast<std::int64_t>(elapsed_ - utc_set_at_);
  }
  void set_utc_time_ms(std::int64_t ms) {
    utc_base_ms_ = ms;
    utc_set_at_ = elapsed_;
  }
  // The values given to set_next_random() first, as they are; then a fixed-seed generator.
  int random_int(int lo, int hi) override;
  std::unique_ptr<Timer> create_timer() override;
  std::unique_ptr<ClientSocket> create_client_socket() override;
  std::unique_ptr<ListenSocket> create_listen_socket() override;
  IniStore& ini() override { return ini_part_; }
  NameLookup& names() override { return names_part_; }
  // Headless, made on the first call.
  PageUi& page_ui() override;
  void release_page_ui() override { ui_.reset(); }
  // Kept in errors(); also printed to stderr when GATELINK_SIM_VERBOSE is set.
  void report_error(std::string_view message) override;

  // ===== the parts, also at hand directly =====
  // What set_reverse_lookup() gave for the address; empty otherwise.
  std::string reverse_lookup(const std::string& address);
  std::string ini_read(const std::string& path, const std::string& section, const std::string& key,
                       const std::string& default_value);
  void ini_write(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& value);
  // Whether anything asked for the page's windows and controls yet.
  bool has_page_ui() const { return ui_ != nullptr; }
  WindowManager& windows() { return page_ui().windows(); }

  // ===== time =====
  std::uint32_t now() const { return static_cast<std::uint32_t>(base_ + elapsed_); }
  // Virtual ms since construction; never wraps, unaffected by set_time().
  std::uint64_t elapsed() const { return elapsed_; }
  // Sets what tick_count() reads now (e.g. 0xFFFFFF00 to cross the wrap-around). Pending
  // events and timers keep their distance from now.
  void set_time(std::uint32_t tick);
  // The program idles in its message loop for `ms`: time moves to each due event or timer in
  // turn, delivering it there, and ends at now + ms with a last round of delivery.
  void advance(std::uint32_t ms);
  // The program is busy for `ms` without processing messages: time moves, nothing is
  // delivered; what fell due meanwhile waits for the next round.
  void busy(std::uint32_t ms) { elapsed_ += ms; }
  // process_messages() from outside: delivers what is due now.
  void run_pending() { process_messages(); }

  // ===== scripted events =====
  // Runs `action` as a message at tick `tick` (a tick at or before now, within 2^31 ms, means
  // now). Test actions run guarded too, so a failure inside one lands in errors().
  void at(std::uint32_t tick, std::function<void()> action);
  void after(std::uint32_t ms, std::function<void()> action);
  // Queued events (socket events and test actions, not timers) not delivered yet.
  std::size_t pending_events() const { return queue_.size(); }
  // The tick at which the next event or timer falls due; empty when nothing is pending.
  std::optional<std::uint32_t> next_due() const;

  // ===== what happened =====
  const std::vector<std::string>& errors() const { return errors_; }

  // What the gateway tells a log, once a test asks to watch: one text per call, "irc <- "
  // or "irc -> " and the line, "refused: " or "kept: " and why, "toc <- " or "toc -> ", the
  // type, the sequence and the data, "signing on as " and the name.
  void watch_traffic(bool on) { watching_ = on; }
  std::vector<std::string> take_watched() { return std::exchange(watched_, {}); }
  bool traffic_watched() const override { return watching_; }
  void watch_irc_line(const ServerConnection& connection, bool from_client,
                      std::string_view line) override;
  void watch_irc_verdict(const ServerConnection& connection, bool refused,
                         std::string_view why) override;
  void watch_toc_frame(bool from_server, int type, int seq, std::string_view data) override;
  void watch_signing_on(std::string_view screen_name) override;
  std::vector<std::string> take_errors();
  // wait_for_message calls, and those that would have blocked forever (nothing pending and no
  // deadline: they return at once, and each also leaves a line in errors()).
  std::uint64_t wait_count() const { return wait_count_; }
  std::uint64_t forever_waits() const { return forever_waits_; }

  // ===== the far ends =====
  // In order of creation; throw std::out_of_range when there is none.
  ClientSocketPeer& client_socket(std::size_t index);
  ClientSocketPeer& peer(const ClientSocket& socket);
  ListenerPeer& listener(std::size_t index);
  ListenerPeer& peer(const ListenSocket& socket);
  // Another program holds this port: opening a listener on it throws SocketError(10048).
  void take_port(int port) { taken_ports_.insert(port); }
  void free_port(int port) { taken_ports_.erase(port); }

  // ===== the rest of the machine =====
  void set_local_time_text(std::string text) { local_time_text_ = std::move(text); }
  void set_next_random(int value) { next_random_.push_back(value); }
  void set_random_seed(std::uint32_t seed) { random_.seed(seed); }
  // The reverse lookup of `address` finds `host_name` (empty: no name), `takes_ms` after a
  // connection's peer address became known (accept_connect).
  void set_reverse_lookup(const std::string& address, std::string host_name,
                          std::uint32_t takes_ms = 0);
  // The reverse lookup of `address` never answers: a name server that drops the query.
  void set_reverse_lookup_silent(const std::string& address);
  struct ReverseLookup {
    std::string name;
    std::uint32_t takes_ms = 0;
    bool never = false;
  };
  ReverseLookup reverse_lookup_answer(const std::string& address) const;
  // INI files, kept in memory as their whole text.
  bool has_ini_file(const std::string& path) const { return ini_files_.count(path) != 0; }
  std::string ini_file(const std::string& path) const;  // empty when there is none
  void set_ini_file(const std::string& path, std::string text);
  void remove_ini_file(const std::string& path) { ini_files_.erase(path); }
  // Every section and key ini_read was asked for, in any file.
  const std::set<std::pair<std::string, std::string>>& ini_keys_read() const {
    return ini_keys_read_;
  }
  // While set, ini_write throws std::runtime_error and leaves the files alone.
  void fail_ini_writes(bool fail) { fail_ini_writes_ = fail; }

  // ===== for the sim's own components =====
  // Queues `action` as a message due now.
  void post(std::function<void()> action) { schedule(elapsed_, std::move(action)); }
  bool port_in_use(int port, const ListenerPeer* except) const;
  int next_ephemeral_port() { return next_ephemeral_port_++; }

 private:
  bool watching_ = false;
  std::vector<std::string> watched_;
  struct QueueKey {
    std::uint64_t due;
    std::uint64_t seq;
    bool operator<(const QueueKey& o) const { return due != o.due ? due < o.due : seq < o.seq; }
  };
  void schedule(std::uint64_t due, std::function<void()> action);
  TimerState* earliest_timer() const;
  std::optional<std::uint64_t> next_due_elapsed() const;
  void prune_timers();

  std::uint64_t elapsed_ = 0;
  std::uint32_t base_ = 0;
  std::uint64_t seq_ = 0;
  std::map<QueueKey, std::function<void()>> queue_;
  std::vector<std::shared_ptr<TimerState>> timers_;
  std::vector<std::shared_ptr<ClientSocketPeer>> client_peers_;
  std::vector<std::shared_ptr<ListenerPeer>> listener_peers_;
  std::set<int> taken_ports_;
  int next_ephemeral_port_ = 49152;

  std::vector<std::string> errors_;
  std::uint64_t wait_count_ = 0;
  std::uint64_t forever_waits_ = 0;
  bool verbose_ = false;

  std::string local_time_text_ = "12:00:00";
  std::int64_t utc_base_ms_ = 1798804800000;  // 2027-01-01T12:00:00.000Z
  std::uint64_t utc_set_at_ = 0;
  std::deque<int> next_random_;
  std::minstd_rand random_{20240601u};
  std::map<std::string, ReverseLookup> reverse_lookup_;
  std::map<std::string, std::string> ini_files_;
  bool fail_ini_writes_ = false;
  std::set<std::pair<std::string, std::string>> ini_keys_read_;

  struct IniPart final : IniStore {
    explicit IniPart(SimPlatform& sim) : sim(sim) {}
    std::string read(const std::string& path, const std::string& section, const std::string& key,
                     const std::string& default_value) override {
      return sim.ini_read(path, section, key, default_value);
    }
    void write(const std::string& path, const std::string& section, const std::string& key,
               const std::string& value) override {
      sim.ini_write(path, section, key, value);
    }
    SimPlatform& sim;
  };
  struct NamesPart final : NameLookup {
    explicit NamesPart(SimPlatform& sim) : sim(sim) {}
    std::string reverse_lookup(const std::string& address) override {
      return sim.reverse_lookup(address);
    }
    SimPlatform& sim;
  };
  IniPart ini_part_{*this};
  NamesPart names_part_{*this};
  std::unique_ptr<HeadlessPageUi> ui_;
};

}  // namespace platform::sim
