#include "platform/win32/win32_platform.h"

#include <cstdio>

#include "platform/native.h"
#include "platform/win32/name_lookup.h"
#include "platform/win32/profile.h"
#include "platform/win32/win32_client_socket.h"
#include "platform/win32/win32_listen_socket.h"
#include "platform/win32/win32_timer.h"

namespace platform::win32 {
namespace {

std::mt19937 clock_seeded() {
  LARGE_INTEGER counter{};
  ::QueryPerformanceCounter(&counter);
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  std::seed_seq seed{
      static_cast<unsigned>(counter.LowPart),         static_cast<unsigned>(counter.HighPart),
      static_cast<unsigned>(now.dwLowDateTime),       static_cast<unsigned>(now.dwHighDateTime),
      static_cast<unsigned>(::GetCurrentProcessId()), static_cast<unsigned>(::GetTickCount())};
  return std::mt19937(seed);
}

}  // namespace

Win32Platform::Win32Platform() : window_(*this), random_(clock_seeded()), gui_(*this) {}

Win32Platform::~Win32Platform() = default;

std::uint32_t Win32Platform::tick_count() { return ::GetTickCount(); }

std::string Win32Platform::local_time_text() {
  char buf[128];
  const int n = ::GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buf, sizeof buf);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n - 1));
}

std::int64_t Win32Platform::utc_now_ms() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  // FILETIME counts 100 ns from 1601-01-01; 11644473600 s lie between that and 1970.
  return ticks / 10000 - 11644473600000LL;
}

int Win32Platform::random_int(int lo, int hi) {
  if (hi <= lo) return lo;
  return std::uniform_int_distribution<int>(lo, hi)(random_);
}

std::unique_ptr<Timer> Win32Platform::create_timer() {
  return std::make_unique<Win32Timer>(window_);
}

std::unique_ptr<ClientSocket> Win32Platform::create_client_socket() {
  return std::make_unique<Win32ClientSocket>(window_);
}

std::unique_ptr<ListenSocket> Win32Platform::create_listen_socket() {
  return std::make_unique<Win32ListenSocket>(window_);
}

std::string Win32Platform::Names::reverse_lookup(const std::string& address) {
  if (window.resolver()) return window.resolver()(address);
  return win32::reverse_lookup(address);
}

std::string Win32Platform::Profile::read(const std::string& path, const std::string& section,
                                         const std::string& key, const std::string& default_value) {
  return profile::read(path, section, key, default_value);
}

void Win32Platform::Profile::write(const std::string& path, const std::string& section,
                                   const std::string& key, const std::string& value) {
  profile::write(path, section, key, value);
}

void Win32Platform::watch_irc_verdict(const ServerConnection& connection, bool refused,
                                      std::string_view why) {
  std::string line = "gatelink: IRC client from " + connection.peer_address() +
                     (refused ? " refused: " : " kept: ");
  line.append(why);
  line += '\n';
  ::OutputDebugStringA(line.c_str());
}

void Win32Platform::report_error(std::string_view message) {
  if (sink_) {
    sink_(message);
    return;
  }
  std::string line = "gatelink: ";
  line.append(message);
  line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  ::OutputDebugStringA(line.c_str());
}

}  // namespace platform::win32

// Made at first use, which in the DLL is the start-up that runs from a static object's
// constructor while the module loads. A function-local static is destroyed in the reverse
// order of the end of its construction, so this one, finished inside that constructor, is
// destroyed after the object whose destructor runs the shutdown: the gateway's components are
// gone before the platform, and the platform (its window, timers and window class) is gone
// before the module unloads, so nothing of it can call into unloaded code.
platform::Platform& platform::native_platform() {
  static win32::Win32Platform instance;
  return instance;
}
