#include "freed_memory_probe.h"

#include <cstdlib>
#include <new>

namespace probe {

namespace {
std::vector<std::string>& markers() {
  static std::vector<std::string> forms = [] {
    std::vector<std::string> v;
    v.emplace_back(std::string_view(kMarker));
    return v;
  }();
  return forms;
}
}  // namespace

void look_for(std::initializer_list<std::string_view> forms) {
  markers().clear();
  for (std::string_view f : forms) markers().emplace_back(f);
}
bool armed = false;
int leaks = 0;

bool holds_marker(std::string_view bytes) {
  // Byte by byte through volatile reads: a library search loads the needle into vector
  // registers, and a later spill of those (the dynamic linker saves them all) would leave the
  // very copy on the stack that the stack check is looking for.
  for (const std::string& m : markers()) {
    if (m.empty() || bytes.size() < m.size()) continue;
    const volatile char* hay = bytes.data();
    const volatile char* needle = m.data();
    for (std::size_t at = 0; at + m.size() <= bytes.size(); ++at) {
      std::size_t i = 0;
      while (i < m.size() && hay[at + i] == needle[i]) ++i;
      if (i == m.size()) return true;
    }
  }
  return false;
}

namespace {
void inspect(void* p, std::size_t size) {
  if (!armed || !p) return;
  armed = false;  // the search itself must not count
  if (holds_marker(std::string_view(static_cast<const char*>(p), size))) ++leaks;
  armed = true;
}

// Copies out what the stack holds below this frame: deliberately not initialised, it still has
// what earlier, deeper calls left there.
[[gnu::noinline]] std::string stack_left_over() {
  constexpr std::size_t kDepth = 512 * 1024;
  volatile char area[kDepth];
  std::string copy(kDepth, '\0');
  for (std::size_t i = 0; i < kDepth; ++i) copy[i] = area[i];
  return copy;
}
}  // namespace

bool stack_below_holds_marker() {
  std::string left = stack_left_over();
  const bool found = holds_marker(left);
  volatile char* p = left.data();
  for (std::size_t i = 0; i < left.size(); ++i) p[i] = 0;
  return found;
}

}  // namespace probe

// Sized deletes carry the size; std::string frees its heap block through them.
void operator delete(void* p, std::size_t size) noexcept {
  probe::inspect(p, size);
  std::free(p);
}
void operator delete(void* p) noexcept { std::free(p); }
void* operator new(std::size_t size) {
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
