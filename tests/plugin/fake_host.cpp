#include "fake_host.h"

#include <cstring>

namespace {
RecordingHost* g_host = nullptr;

bool is(const char* name, const char* wanted) { return std::strcmp(name, wanted) == 0; }
}  // namespace

RecordingHost::RecordingHost() { g_host = this; }
RecordingHost::~RecordingHost() {
  if (g_host == this) g_host = nullptr;
}

std::int32_t GL_CDECL RecordingHost::callback(const char* guid, const char* request, void* data) {
  if (!g_host) {
    ADD_FAILURE() << "a request after the host went away: " << (request ? request : "(null)");
    return 0;
  }
  HostRequest r;
  r.guid = guid ? guid : "(null)";
  r.name = request ? request : "(null)";
  const char* n = r.name.c_str();
  if (is(n, "listSuppressRedraw")) {
    r.value = reinterpret_cast<std::intptr_t>(data);
  } else if (!data) {
    ADD_FAILURE() << "request " << r.name << " without a record";
  } else if (is(n, "dialogAdd") || is(n, "dialogRemove")) {
    const auto* d = static_cast<const TDialogRecord*>(data);
    r.size = d->size;
    r.window = d->window;
  } else if (is(n, "prefsInitialize")) {
    const auto* d = static_cast<const TPrefsInitRecord*>(data);
    r.size = d->size;
    r.option = d->option;
    r.top_name = d->top_name ? d->top_name : "(null)";
    r.first_node = d->first_node;
    for (const TPrefsNode* node = d->first_node; node; node = node->next) {
      r.node_names.emplace_back(node->name ? node->name : "(null)");
      r.node_sizes.push_back(node->size);
    }
  } else if (is(n, "systraySetAlert")) {
    const auto* d = static_cast<const TSystrayAlertRecord*>(data);
    r.size = d->size;
    r.text = d->text ? d->text : "(null)";
    r.second_text = d->second_text ? d->second_text : "(null)";
    r.param_1 = d->param_1;
    r.param_2 = d->param_2;
    r.param_3 = d->param_3;
    r.alert_callback = d->callback;
    r.user_data = d->user_data;
  } else if (is(n, "messageBroadcastEnable") || is(n, "messageBroadcastDisable")) {
    const auto* d = static_cast<const TBroadcastRecord*>(data);
    r.size = d->size;
    r.id = d->id;
    r.broadcast_callback = d->callback;
    r.user_data = d->user_data;
  } else {
    ADD_FAILURE() << "unknown request " << r.name;
  }
  RecordingHost& host = *g_host;
  host.requests.push_back(r);
  if (host.during) host.during(r);
  return host.answer ? host.answer(r) : 0;
}

std::vector<std::string> RecordingHost::names() const {
  std::vector<std::string> out;
  for (const auto& r : requests) out.push_back(r.name);
  return out;
}

std::vector<HostRequest> RecordingHost::named(std::string_view name) const {
  std::vector<HostRequest> out;
  for (const auto& r : requests)
    if (r.name == name) out.push_back(r);
  return out;
}

namespace {
std::string words(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : " ") + part;
  return out;
}
template <class Number>
std::string num(Number v) {
  return std::to_string(v);
}
}  // namespace

platform::WindowHandle RecordingWindows::create_dialog_param(const std::string& template_name,
                                                             platform::WindowHandle parent,
                                                             platform::DialogProc proc,
                                                             std::intptr_t param) {
  calls.push_back(words({"CreateDialog", template_name, num(parent)}));
  return HeadlessWindowManager::create_dialog_param(template_name, parent, proc, param);
}

bool RecordingWindows::set_window_pos(platform::WindowHandle window,
                                      platform::WindowHandle insert_after, int x, int y, int cx,
                                      int cy, unsigned flags) {
  calls.push_back(words({"SetWindowPos", num(window), num(insert_after), num(x), num(y), num(cx),
                         num(cy), num(std::uintmax_t{flags})}));
  return HeadlessWindowManager::set_window_pos(window, insert_after, x, y, cx, cy, flags);
}

bool RecordingWindows::show_window(platform::WindowHandle window, int command) {
  calls.push_back(words({"ShowWindow", num(window), num(command)}));
  return HeadlessWindowManager::show_window(window, command);
}

bool RecordingWindows::set_parent(platform::WindowHandle window, platform::WindowHandle parent) {
  calls.push_back(words({"SetParent", num(window), num(parent)}));
  return HeadlessWindowManager::set_parent(window, parent);
}

bool RecordingWindows::destroy_window(platform::WindowHandle window) {
  calls.push_back(words({"DestroyWindow", num(window)}));
  return HeadlessWindowManager::destroy_window(window);
}

void TestPlatform::process_messages() {
  ++process_count;
  if (on_next_process) {
    auto action = std::move(on_next_process);
    on_next_process = nullptr;
    action();
  }
}

void PluginFixture::SetUp() {
  plugin =
      std::make_unique<TMyPlugin>(kGuid, "Gatelink identity one", "0.17", "Gatelink identity two",
                                  "Gatelink identity three", 1, platform);
  plugin_instance = plugin.get();
}

void PluginFixture::TearDown() { destroy_plugin(); }

void PluginFixture::load() {
  TLoadRecord record{};
  record.settings_dir = settings_dir.c_str();
  record.host_text = host_text.c_str();
  record.callback = &RecordingHost::callback;
  ASSERT_EQ(send("load", &record), 0);
}

void PluginFixture::destroy_plugin() {
  plugin_instance = nullptr;
  plugin.reset();
}
