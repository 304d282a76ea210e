#include "platform/posix/posix_platform.h"

#include "platform/posix/error_map.h"

#include <locale.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "platform/ini_text.h"
#include "platform/native.h"
#include "platform/posix/ini_file.h"
#include "platform/posix/name_lookup.h"
#include "platform/posix/posix_client_socket.h"
#include "platform/posix/posix_listen_socket.h"
#include "platform/posix/posix_timer.h"
#include "platform/posix/signal_watch.h"
#include "platform/posix/traffic_watch.h"

namespace platform::posix {
namespace {

std::mt19937 clock_seeded() {
  timespec real{}, mono{};
  ::clock_gettime(CLOCK_REALTIME, &real);
  ::clock_gettime(CLOCK_MONOTONIC, &mono);
  std::seed_seq seed{static_cast<unsigned>(real.tv_sec), static_cast<unsigned>(real.tv_nsec),
                     static_cast<unsigned>(mono.tv_nsec), static_cast<unsigned>(::getpid())};
  return std::mt19937(seed);
}

}  // namespace

// The user's time format (LC_ALL / LC_TIME / LANG as the environment has them), without
// touching the process's global locale.
struct PosixPlatform::TimeFormat {
  locale_t locale = ::newlocale(LC_TIME_MASK, "", locale_t{});
  TimeFormat() = default;
  TimeFormat(const TimeFormat&) = delete;
  TimeFormat& operator=(const TimeFormat&) = delete;
  ~TimeFormat() {
    if (locale != locale_t{}) ::freelocale(locale);
  }
};

PosixPlatform::PosixPlatform()
    : loop_(*this), random_(clock_seeded()), time_format_(std::make_unique<TimeFormat>()) {}

PosixPlatform::~PosixPlatform() { signals_.reset(); }

std::uint32_t PosixPlatform::tick_count() {
  return static_cast<std::uint32_t>(EventLoop::now_ns() / 1000000u);
}

std::string PosixPlatform::local_time_text() {
  const time_t now = ::time(nullptr);
  tm local{};
  if (!::localtime_r(&now, &local)) return {};
  char buf[128];
  const locale_t locale = time_format_->locale;
  const std::size_t n = locale != locale_t{} ? ::strftime_l(buf, sizeof buf, "%X", &local, locale)
                                             : ::strftime(buf, sizeof buf, "%X", &local);
  return std::string(buf, n);
}

std::int64_t PosixPlatform::utc_now_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int PosixPlatform::random_int(int lo, int hi) {
  if (hi <= lo) return lo;
  return std::uniform_int_distribution<int>(lo, hi)(random_);
}

std::unique_ptr<Timer> PosixPlatform::create_timer() { return std::make_unique<PosixTimer>(loop_); }

std::unique_ptr<ClientSocket> PosixPlatform::create_client_socket() {
  return std::make_unique<PosixClientSocket>(loop_);
}

std::unique_ptr<ListenSocket> PosixPlatform::create_listen_socket() {
  return std::make_unique<PosixListenSocket>(loop_);
}

std::string PosixPlatform::Names::reverse_lookup(const std::string& address) {
  return loop_.resolver()(address);
}

const ErrorTerms& PosixPlatform::error_terms() const { return posix_terms(); }

PageUi& PosixPlatform::page_ui() {
  if (!ui_) ui_ = std::make_unique<HeadlessPageUi>();
  return *ui_;
}

void PosixPlatform::report_error(std::string_view message) {
  if (sink_) {
    sink_(message);
    return;
  }
  std::fprintf(stderr, "gatelink: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

namespace {

// The watch's name for a connection of this backend's listener; 0 for any other.
std::uint64_t watch_id_of(const ServerConnection& connection) {
  const auto* ours = dynamic_cast<const PosixServerConnection*>(&connection);
  return ours ? ours->watch_id() : 0;
}

}  // namespace

bool PosixPlatform::traffic_watched() const {
  const TrafficWatch* watch = traffic_watch();
  return watch && watch->wants_traffic();
}

void PosixPlatform::watch_irc_line(const ServerConnection& connection, bool from_client,
                                   std::string_view line) {
  if (TrafficWatch* watch = traffic_watch())
    watch->irc_line(watch_id_of(connection), from_client, line);
}

void PosixPlatform::watch_irc_verdict(const ServerConnection& connection, bool refused,
                                      std::string_view why) {
  if (TrafficWatch* watch = traffic_watch())
    watch->irc_verdict(watch_id_of(connection), refused, why);
}

void PosixPlatform::watch_toc_frame(bool from_server, int type, int seq, std::string_view data) {
  if (TrafficWatch* watch = traffic_watch()) watch->toc_frame(from_server, type, seq, data);
}

void PosixPlatform::watch_signing_on(std::string_view screen_name) {
  if (TrafficWatch* watch = traffic_watch()) watch->signing_on(screen_name);
}

void PosixPlatform::watch_signals(std::initializer_list<int> signals,
                                  std::function<void(int)> handler) {
  signals_.reset();
  signals_ = std::make_unique<SignalWatch>(loop_, signals, std::move(handler));
}

void PosixPlatform::run() {
  while (!quit_) {
    loop_.wait_for_message(kWaitForever);
    loop_.process_messages();
  }
  quit_ = false;
}

PosixPlatform& instance() {
  static PosixPlatform* const platform = new PosixPlatform;
  return *platform;
}

}  // namespace platform::posix

platform::Platform& platform::native_platform() { return posix::instance(); }
