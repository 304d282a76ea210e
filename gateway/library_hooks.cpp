// The library's initialisation and finalisation: the start-up runs when the host loads the
// module, the shutdown when it unloads it. Only the module has these hooks; tests build
// gateways of their own.
#include <cstdio>
#include <string_view>

#include "gateway/gateway.h"
// Before the objects below: the hidden texts they use are then initialised first.
#include "gateway/hidden_texts.h"
#include "gateway/startup.h"
#if !defined(_WIN32)
#include "gateway/stored_signon.h"
#endif
#include "platform/guard.h"
#include "platform/native.h"

namespace {

// No platform to report to yet (or any more): the hooks write to stderr themselves.
template <class F>
void guarded_hook(const char* stage, F&& body) noexcept {
  platform::guard(
      [stage](std::string_view what) {
        std::fprintf(stderr, "gatelink: %s failed: %.*s\n", stage, static_cast<int>(what.size()),
                     what.data());
        std::fflush(stderr);
      },
      body);
}

// Constructed and destroyed in this order within this file: the gateway lives longer than the
// hooks that start and stop it.
TGateway the_gateway;

struct LibraryHooks {
  LibraryHooks() {
    guarded_hook("start-up", [] {
      gateway_startup(the_gateway, platform::native_platform());
#if !defined(_WIN32)
      attach_stored_signon(the_gateway);
#endif
    });
  }
  ~LibraryHooks() {
    guarded_hook("shutdown", [] { gateway_shutdown(the_gateway); });
  }
};

LibraryHooks library_hooks;

}  // namespace
