#include "host/host_requests.h"

#include <cstdio>
#include <cstring>

#include "plugin/host_records.h"

namespace host {
namespace {

std::int32_t g_next_alert_id = 1;
std::int32_t g_next_subscription_id = 1;

bool is(const char* request, const char* name) { return std::strcmp(request, name) == 0; }

}  // namespace

std::int32_t GL_CDECL host_callback(const char* /*guid*/, const char* request, void* data) {
  if (!request) return 0;
  if (is(request, "systraySetAlert")) {
    const auto* alert = static_cast<const TSystrayAlertRecord*>(data);
    std::fprintf(stderr, "tray alert: %s\n", alert && alert->text ? alert->text : "");
    std::fflush(stderr);
    return g_next_alert_id++;
  }
  if (is(request, "messageBroadcastEnable")) return g_next_subscription_id++;
  // "prefsInitialize" (0: the page is registered), "dialogAdd", "dialogRemove",
  // "messageBroadcastDisable", "listSuppressRedraw" (0: done) and anything else.
  return 0;
}

}  // namespace host
