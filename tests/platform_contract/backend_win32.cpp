// The win32 backend under the contract cases.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "backend.h"
#include "platform/win32/win32_platform.h"

namespace contract {

std::unique_ptr<platform::Platform> make_backend(
    std::function<void(std::string_view)> report_sink) {
  auto backend = std::make_unique<platform::win32::Win32Platform>();
  backend->set_error_sink(std::move(report_sink));
  return backend;
}

void set_name_resolver(platform::Platform& platform, platform::NameResolver resolver) {
  dynamic_cast<platform::win32::Win32Platform&>(platform).set_name_resolver(std::move(resolver));
}

// Wine keeps the Windows interface but not every answer of it: its socket layer takes a peer's
// reset for an orderly close (recv gives 0, FD_CLOSE and SO_ERROR carry no error). (A bind to
// 127.0.0.1 on a port a listener holds there is WSAEADDRINUSE on both; only a bind across
// addresses gets wine's WSAEACCES.)
SystemTraits system_traits() {
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  const bool wine = ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  if (!wine) return {};
  return {.peer_reset_is_seen = false};
}

double process_cpu_ms() {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;  // 100 ns units
}

std::size_t resident_bytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
    throw std::runtime_error("GetProcessMemoryInfo");
  return counters.WorkingSetSize;
}

std::string make_scratch_directory() {
  char temp[MAX_PATH + 1];
  const DWORD n = ::GetTempPathA(sizeof temp, temp);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathA");
  std::string base(temp, n);
  if (base.back() != '\\') base += '\\';
  // The process id and a counter keep parallel test programs and successive cases apart.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string dir = base + "gatelink-contract-" + std::to_string(::GetCurrentProcessId()) +
                            "-" + std::to_string(++counter);
    if (::CreateDirectoryA(dir.c_str(), nullptr)) return dir;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("CreateDirectoryA");
}

void remove_scratch_directory(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

std::string join_path(const std::string& dir, const std::string& name) { return dir + "\\" + name; }

}  // namespace contract
