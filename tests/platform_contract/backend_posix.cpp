// The posix backend under the contract cases.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "backend.h"
#include "platform/posix/posix_platform.h"

namespace contract {

std::unique_ptr<platform::Platform> make_backend(
    std::function<void(std::string_view)> report_sink) {
  auto backend = std::make_unique<platform::posix::PosixPlatform>();
  backend->set_error_sink(std::move(report_sink));
  return backend;
}

void set_name_resolver(platform::Platform& platform, platform::NameResolver resolver) {
  // The cast to a reference throws std::bad_cast when the platform is of another backend, so a
  // mismatch cannot pass unnoticed.
  dynamic_cast<platform::posix::PosixPlatform&>(platform).set_name_resolver(std::move(resolver));
}

SystemTraits system_traits() { return {}; }

double process_cpu_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  // Seconds and nanoseconds both become milliseconds: 2 s and 500,000,000 ns give 2500.0.
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  // Both fields count pages. The first, the total size, is read only to reach the second, the
  // resident part.
  if (!(statm >> pages >> resident)) throw std::runtime_error("/proc/self/statm");
  // 1000 resident pages of 4096 bytes give 4,096,000.
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::string make_scratch_directory() {
  std::string templ =
      (std::filesystem::temp_directory_path() / "gatelink-contract-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so the string must be writable and afterwards
  // holds the real directory name.
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return templ;
}

void remove_scratch_directory(const std::string& dir) {
  std::error_code ec;
  // With an error_code the removal reports failure without throwing, so leftover files do not fail
  // a case.
  std::filesystem::remove_all(dir, ec);
}

std::string join_path(const std::string& dir, const std::string& name) { return dir + "/" + name; }

}  // namespace contract
