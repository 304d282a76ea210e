#include "host/host_requests.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "plugin/host_records.h"

namespace host {

std::string printable(const char* text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    // A C1 control in UTF-8 (C2 80 to C2 9F) steers a terminal as C0 ones do: CSI is C2 9B.
    const auto next = static_cast<unsigned char>(p[1]);
    if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
      out += "\\xc2\\x";
      out += kHex[next >> 4];
      out += kHex[next & 0x0F];
      ++p;
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

namespace {

std::int32_t g_next_alert_id = 1;
std::int32_t g_next_subscription_id = 1;

bool is(const char* request, const char* name) { return std::strcmp(request, name) == 0; }

void trace_line(const char* request, const std::string& details) {
  std::fprintf(stderr, "request: %s%s%s\n", request, details.empty() ? "" : " ", details.c_str());
  std::fflush(stderr);
}

std::string window_text(platform::WindowHandle window) {
  char text[32];
  std::snprintf(text, sizeof text, "window=0x%" PRIxPTR, window);
  return text;
}

std::string describe(const char* request, const void* data) {
  if (is(request, "prefsInitialize")) {
    const auto* record = static_cast<const TPrefsInitRecord*>(data);
    if (!record) return {};
    int sub_pages = 0;
    for (const TPrefsNode* node = record->first_node; node; node = node->next) ++sub_pages;
    return "option=" + std::to_string(record->option) + " top_name=\"" +
           printable(record->top_name) + "\" sub_pages=" + std::to_string(sub_pages);
  }
  if (is(request, "dialogAdd") || is(request, "dialogRemove")) {
    const auto* record = static_cast<const TDialogRecord*>(data);
    return record ? window_text(record->window) : std::string();
  }
  if (is(request, "systraySetAlert")) {
    const auto* record = static_cast<const TSystrayAlertRecord*>(data);
    return record ? "text=\"" + printable(record->text) + "\"" : std::string();
  }
  if (is(request, "messageBroadcastDisable")) {
    const auto* record = static_cast<const TBroadcastRecord*>(data);
    return record ? "id=" + std::to_string(record->id) : std::string();
  }
  if (is(request, "listSuppressRedraw"))
    return "value=" + std::to_string(reinterpret_cast<std::intptr_t>(data));
  return {};
}

}  // namespace

HostState& host_state() {
  static HostState state;
  return state;
}

std::int32_t GL_CDECL host_callback(const char* /*guid*/, const char* request, void* data) {
  if (!request) return 0;
  HostState& state = host_state();
  if (state.trace) trace_line(printable(request).c_str(), describe(request, data));
  if (is(request, "systraySetAlert")) {
    const auto* alert = static_cast<const TSystrayAlertRecord*>(data);
    if (state.show_alerts) {
      std::fprintf(stderr, "tray alert: %s\n", printable(alert ? alert->text : nullptr).c_str());
      std::fflush(stderr);
    }
    return g_next_alert_id++;
  }
  if (is(request, "messageBroadcastEnable")) return g_next_subscription_id++;
  if (is(request, "prefsInitialize")) {
    if (const auto* record = static_cast<const TPrefsInitRecord*>(data))
      state.registered_page = text_or_empty(record->top_name);
    return 0;  // registered
  }
  if (is(request, "dialogAdd") || is(request, "dialogRemove")) {
    const auto* record = static_cast<const TDialogRecord*>(data);
    auto& tell = is(request, "dialogAdd") ? state.on_dialog_add : state.on_dialog_remove;
    if (record && tell) tell(record->window);
    return 0;
  }
  // "messageBroadcastDisable", "listSuppressRedraw" (0: done) and anything else.
  return 0;
}

}  // namespace host
