#pragma once
// What each backend supplies to the cases every backend must pass: the platform itself, the
// clock the cases go by (fixture.h), and the few things a case needs to know of the system it
// runs on.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/peer_lookup.h"
#include "platform/platform.h"

namespace contract {

// A fresh platform of the backend under test whose report_error() goes to `report_sink`.
std::unique_ptr<platform::Platform> make_backend(std::function<void(std::string_view)> report_sink);

// Puts `resolver` where the backend's client sockets look up their peers' names.
void set_name_resolver(platform::Platform& platform, platform::NameResolver resolver);

// What the system under the backend is known to do its own way, where a case must know.
struct SystemTraits {
  // A peer's reset arrives as a connection reset (10054), not as an orderly close.
  bool peer_reset_is_seen = true;
  // What a bind is refused with when another listener holds the port, as a notice shows it.
  int port_in_use_code = platform::wsa::kAddressInUse;
  // The backend's sockets reach the system's: a socket of its own can connect to its own
  // listener. The sim's sockets end at far ends its tests drive instead.
  bool system_sockets = true;
  // Files live in directories, and a write into a missing one fails. The sim keeps one text
  // per path and has no directories.
  bool directories = true;
};
SystemTraits system_traits();

// The processor time this process has used so far, in milliseconds.
double process_cpu_ms();
// The memory this process holds resident now, in bytes.
std::size_t resident_bytes();

// The file at `path` as another program sees it: whether it is there, its whole text ("" when
// there is none), and writing it whole. The system's files on the real backends, the sim's
// in-memory ones.
bool file_exists(platform::Platform& platform, const std::string& path);
std::string file_text(platform::Platform& platform, const std::string& path);
void put_file_text(platform::Platform& platform, const std::string& path, const std::string& text);

// A new, empty directory of the case's own, as a full path in the system's syntax.
std::string make_scratch_directory();
// Removes it and everything in it.
void remove_scratch_directory(const std::string& dir);
// `name` inside `dir`.
std::string join_path(const std::string& dir, const std::string& name);

}  // namespace contract
