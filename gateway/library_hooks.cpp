// The library's initialisation and finalisation: the start-up runs when the host loads the
// module, the shutdown when it unloads it. Only the module has these hooks; tests build
// gateways of their own.
#include <cstdio>
#include <exception>

#include "gateway/gateway.h"
// Before the objects below: the hidden texts they use are then initialised first.
#include "gateway/hidden_texts.h"
#include "gateway/startup.h"
#include "platform/native.h"

namespace {

void report(const char* what) noexcept {
  std::fprintf(stderr, "gatelink: %s\n", what);
  std::fflush(stderr);
}

template <class F>
void guarded_hook(const char* stage, F&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gatelink: %s failed: %s\n", stage, e.what());
    std::fflush(stderr);
  } catch (...) {
    report("library hook failed");
  }
}

// Constructed and destroyed in this order within this file: the gateway lives longer than the
// hooks that start and stop it.
TGateway the_gateway;

struct LibraryHooks {
  LibraryHooks() {
    guarded_hook("start-up", [] {
      gateway_instance = &the_gateway;
      gateway_startup(the_gateway, platform::native_platform());
    });
  }
  ~LibraryHooks() {
    guarded_hook("shutdown", [] {
      gateway_shutdown(the_gateway);
      gateway_instance = nullptr;
    });
  }
};

LibraryHooks library_hooks;

}  // namespace
