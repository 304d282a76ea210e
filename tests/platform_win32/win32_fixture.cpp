#include "win32_fixture.h"

#include "platform/pumped_wait.h"

namespace win32_test {

double wall_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double cpu_ms() {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

PlatformFixture::PlatformFixture() {
  platform.set_error_sink([this](std::string_view message) { reports.emplace_back(message); });
}

void PlatformFixture::pumped_wait(std::uint32_t ms) { ::pumped_wait(platform, ms); }

}  // namespace win32_test
