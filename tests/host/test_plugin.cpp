// A stand-in plug-in for the host's library tests: the two exports, a hook that its
// finalisation calls, and a way to make the system keep it loaded.
#if defined(_WIN32)
#include <windows.h>
#define TEST_EXPORT extern "C" __declspec(dllexport)
#else
#include <dlfcn.h>
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#include <cstdint>
#include <cstring>

namespace {

void (*g_on_unload)(void*) = nullptr;
void* g_context = nullptr;
std::int32_t g_events = 0;

struct Finalisation {
  ~Finalisation() {
    if (g_on_unload) g_on_unload(g_context);
  }
} finalisation;

}  // namespace

TEST_EXPORT std::int32_t plugin_version() { return 1; }

TEST_EXPORT std::int32_t plugin_main(const char* event, void*) {
  return event && std::strcmp(event, "count") == 0 ? g_events : ++g_events;
}

TEST_EXPORT void test_on_unload(void (*hook)(void*), void* context) {
  g_on_unload = hook;
  g_context = context;
}

// Keeps the library mapped for the rest of the process, whatever unloads it.
TEST_EXPORT int test_pin() {
#if defined(_WIN32)
  HMODULE self = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCSTR>(&test_pin), &self) != 0;
#else
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&test_pin), &info) || !info.dli_fname) return 0;
  return dlopen(info.dli_fname, RTLD_NOW | RTLD_NODELETE) != nullptr;
#endif
}
