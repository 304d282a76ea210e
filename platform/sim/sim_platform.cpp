#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/ini_text.h"

namespace platform::sim {

SimPlatform::SimPlatform() : verbose_(std::getenv("GATELINK_SIM_VERBOSE") != nullptr) {}

SimPlatform::~SimPlatform() {
  // Components that outlive the platform must not reach back into it.
  for (auto& t : timers_) t->sim = nullptr;
  for (auto& c : client_peers_) c->sim_ = nullptr;
  for (auto& l : listener_peers_) l->sim_ = nullptr;
}

// ---------- the message loop ----------

void SimPlatform::schedule(std::uint64_t due, std::function<void()> action) {
  queue_.emplace(QueueKey{due, seq_++}, std::move(action));
}

TimerState* SimPlatform::earliest_timer() const {
  TimerState* best = nullptr;
  for (const auto& t : timers_) {
    if (t->armed() && (best == nullptr || t->due < best->due)) best = t.get();
  }
  return best;
}

std::optional<std::uint64_t> SimPlatform::next_due_elapsed() const {
  std::optional<std::uint64_t> due;
  if (!queue_.empty()) due = queue_.begin()->first.due;
  if (const TimerState* t = earliest_timer()) {
    if (!due || t->due < *due) due = t->due;
  }
  return due;
}

std::optional<std::uint32_t> SimPlatform::next_due() const {
  auto due = next_due_elapsed();
  if (!due) return std::nullopt;
  const std::uint64_t at = std::max(*due, elapsed_);
  return static_cast<std::uint32_t>(base_ + at);
}

void SimPlatform::prune_timers() {
  std::erase_if(timers_, [](const std::shared_ptr<TimerState>& t) { return t->timer == nullptr; });
}

void SimPlatform::process_messages() {
  for (;;) {
    // The earliest of what is due now; on a tie the queued event goes before the timer, as
    // posted messages go before timer messages.
    const bool event_due = !queue_.empty() && queue_.begin()->first.due <= elapsed_;
    TimerState* timer = earliest_timer();
    const bool timer_due = timer != nullptr && timer->due <= elapsed_;
    if (!event_due && !timer_due) break;
    if (event_due && (!timer_due || queue_.begin()->first.due <= timer->due)) {
      // Taken out before it runs, so a nested round cannot deliver it again.
      auto node = queue_.extract(queue_.begin());
      guarded([&] { node.mapped()(); });
    } else {
      // Rearmed before it runs: a nested round does not fire it again at this moment, and a
      // missed period is not made up.
      timer->due = elapsed_ + timer->interval;
      ++timer->fired;
      // A copy, so that the handler may destroy its own timer.
      auto handler = timer->timer->on_timer;
      if (handler) guarded([&] { handler(); });
    }
  }
  prune_timers();
}

void SimPlatform::wait_for_message(std::uint32_t timeout_ms) {
  ++wait_count_;
  const auto due = next_due_elapsed();
  if (due && *due <= elapsed_) return;  // a message is pending already
  if (!due && timeout_ms == kWaitForever) {
    ++forever_waits_;
    report_error("sim: wait_for_message without a deadline while nothing is pending");
    return;
  }
  std::uint64_t until = elapsed_ + timeout_ms;
  if (timeout_ms == kWaitForever || (due && *due < until)) until = *due;
  elapsed_ = until;
}

void SimPlatform::set_time(std::uint32_t tick) {
  base_ = tick - static_cast<std::uint32_t>(elapsed_);
}

void SimPlatform::advance(std::uint32_t ms) {
  const std::uint64_t target = elapsed_ + ms;
  for (;;) {
    process_messages();
    // A handler may itself have waited past the target; time never goes back.
    if (elapsed_ >= target) return;
    const auto due = next_due_elapsed();
    elapsed_ = (due && *due < target) ? std::max(*due, elapsed_) : target;
  }
}

void SimPlatform::at(std::uint32_t tick, std::function<void()> action) {
  const std::uint32_t delta = tick - now();
  schedule(delta >= 0x80000000u ? elapsed_ : elapsed_ + delta, std::move(action));
}

void SimPlatform::after(std::uint32_t ms, std::function<void()> action) {
  schedule(elapsed_ + ms, std::move(action));
}

// ---------- errors ----------

void SimPlatform::report_error(std::string_view message) {
  errors_.emplace_back(message);
  if (verbose_)
    std::fprintf(stderr, "[sim %u] %.*s\n", now(), static_cast<int>(message.size()),
                 message.data());
}

std::vector<std::string> SimPlatform::take_errors() {
  std::vector<std::string> out;
  out.swap(errors_);
  return out;
}

// ---------- components ----------

std::unique_ptr<Timer> SimPlatform::create_timer() {
  auto state = std::make_shared<TimerState>();
  state->sim = this;
  timers_.push_back(state);
  return std::make_unique<SimTimer>(std::move(state));
}

std::unique_ptr<ClientSocket> SimPlatform::create_client_socket() {
  auto peer = std::make_shared<ClientSocketPeer>();
  peer->sim_ = this;
  client_peers_.push_back(peer);
  return std::make_unique<SimClientSocket>(std::move(peer));
}

std::unique_ptr<ListenSocket> SimPlatform::create_listen_socket() {
  auto peer = std::make_shared<ListenerPeer>();
  peer->sim_ = this;
  listener_peers_.push_back(peer);
  return std::make_unique<SimListenSocket>(std::move(peer));
}

ClientSocketPeer& SimPlatform::client_socket(std::size_t index) {
  if (index >= client_peers_.size())
    throw std::out_of_range("sim: no client socket with that index");
  return *client_peers_[index];
}

ClientSocketPeer& SimPlatform::peer(const ClientSocket& socket) {
  for (auto& p : client_peers_) {
    if (p->socket_ == &socket) return *p;
  }
  throw std::out_of_range("sim: that client socket was not made by this platform");
}

ListenerPeer& SimPlatform::listener(std::size_t index) {
  if (index >= listener_peers_.size()) throw std::out_of_range("sim: no listener with that index");
  return *listener_peers_[index];
}

ListenerPeer& SimPlatform::peer(const ListenSocket& socket) {
  for (auto& p : listener_peers_) {
    if (p->socket_ == &socket) return *p;
  }
  throw std::out_of_range("sim: that listener was not made by this platform");
}

bool SimPlatform::port_in_use(int port, const ListenerPeer* except) const {
  if (taken_ports_.count(port) != 0) return true;
  for (const auto& l : listener_peers_) {
    if (l.get() != except && l->exists() && l->is_open() && l->port() == port) return true;
  }
  return false;
}

// ---------- the rest of the machine ----------

int SimPlatform::random_int(int lo, int hi) {
  if (!next_random_.empty()) {
    const int v = next_random_.front();
    next_random_.pop_front();
    return v;
  }
  if (hi <= lo) return lo;
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
  return static_cast<int>(lo + static_cast<std::int64_t>(random_() % span));
}

void SimPlatform::set_reverse_lookup(const std::string& address, std::string host_name,
                                     std::uint32_t takes_ms) {
  reverse_lookup_[address] = ReverseLookup{std::move(host_name), takes_ms, false};
}

void SimPlatform::set_reverse_lookup_silent(const std::string& address) {
  reverse_lookup_[address] = ReverseLookup{std::string(), 0, true};
}

SimPlatform::ReverseLookup SimPlatform::reverse_lookup_answer(const std::string& address) const {
  auto it = reverse_lookup_.find(address);
  return it == reverse_lookup_.end() ? ReverseLookup{} : it->second;
}

PageUi& SimPlatform::page_ui() {
  if (!ui_) ui_ = std::make_unique<HeadlessPageUi>();
  return *ui_;
}

std::string SimPlatform::reverse_lookup(const std::string& address) {
  auto it = reverse_lookup_.find(address);
  return it == reverse_lookup_.end() ? std::string() : it->second.name;
}

std::string SimPlatform::ini_file(const std::string& path) const {
  auto it = ini_files_.find(path);
  return it == ini_files_.end() ? std::string() : it->second;
}

void SimPlatform::set_ini_file(const std::string& path, std::string text) {
  ini_files_[path] = std::move(text);
}

std::string SimPlatform::ini_read(const std::string& path, const std::string& section,
                                  const std::string& key, const std::string& default_value) {
  ini_keys_read_.emplace(section, key);
  return ini::read_value(ini_file(path), section, key, default_value);
}

void SimPlatform::ini_write(const std::string& path, const std::string& section,
                            const std::string& key, const std::string& value) {
  if (fail_ini_writes_) throw std::runtime_error("cannot write the settings file " + path);
  ini_files_[path] = ini::with_value(ini_file(path), section, key, value);
}

void SimPlatform::watch_irc_line(const ServerConnection&, bool from_client, std::string_view line) {
  if (watching_) watched_.push_back((from_client ? "irc <- " : "irc -> ") + std::string(line));
}

void SimPlatform::watch_irc_verdict(const ServerConnection&, bool refused, std::string_view why) {
  if (watching_) watched_.push_back((refused ? "refused: " : "kept: ") + std::string(why));
}

void SimPlatform::watch_toc_frame(bool from_server, int type, int seq, std::string_view data) {
  if (watching_)
    watched_.push_back((from_server ? "toc <- " : "toc -> ") + std::to_string(type) + " " +
                       std::to_string(seq) + " " + std::string(data));
}

void SimPlatform::watch_signing_on(std::string_view screen_name) {
  if (watching_) watched_.push_back("signing on as " + std::string(screen_name));
}

}  // namespace platform::sim
