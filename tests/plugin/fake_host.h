#pragma once
// A host that records every request the plug-in makes, and a plug-in fixture around it.
//
//   host.answer = [](const HostRequest& r) { return r.name == "prefsInitialize" ? 1 : 0; };
//   host.during = [&](const HostRequest& r) { ... };   // runs inside the request, re-entrant
//   send("start");  host.names() == {"prefsInitialize"}
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/platform.h"
#include "plugin/exports.h"
#include "plugin/host_records.h"
#include "plugin/plugin.h"

// What one request carried, decoded while it was being made (the records live on the
// plug-in's stack).
struct HostRequest {
  std::string guid;
  std::string name;
  std::int32_t size = 0;              // the record's size field; 0 without a record
  platform::WindowHandle window = 0;  // dialogAdd / dialogRemove
  // prefsInitialize
  std::int32_t option = -1;
  std::string top_name;
  const TPrefsNode* first_node = nullptr;
  std::vector<std::string> node_names;
  std::vector<std::int32_t> node_sizes;
  // systraySetAlert
  std::string text;
  std::string second_text;
  std::int32_t param_1 = 0, param_2 = 0, param_3 = 0;
  TAlertCallback alert_callback = nullptr;
  // messageBroadcastEnable / -Disable
  std::int32_t id = 0;
  TBroadcastCallback broadcast_callback = nullptr;
  void* user_data = nullptr;  // systraySetAlert and the broadcasts
  // listSuppressRedraw
  std::intptr_t value = -1;
};

class RecordingHost {
 public:
  RecordingHost();
  ~RecordingHost();

  // The function to hand over in the load record.
  static std::int32_t GL_CDECL callback(const char* guid, const char* request, void* data);

  std::vector<HostRequest> requests;
  // The result of each request (default 0).
  std::function<std::int32_t(const HostRequest&)> answer;
  // Runs inside each request after it has been recorded, before it returns.
  std::function<void(const HostRequest&)> during;

  std::vector<std::string> names() const;
  // The requests of one name.
  std::vector<HostRequest> named(std::string_view name) const;
  void clear() { requests.clear(); }
};

// Window records without a screen that also log each call, in the words of the Win32 calls:
// "SetWindowPos <window> <after> <x> <y> <cx> <cy> <flags>", "ShowWindow <window> <command>",
// "SetParent <window> <parent>", "DestroyWindow <window>", "CreateDialog <template> <parent>".
class RecordingWindows : public platform::HeadlessWindowManager {
 public:
  platform::WindowHandle create_dialog_param(const std::string& template_name,
                                             platform::WindowHandle parent,
                                             platform::DialogProc proc,
                                             std::intptr_t param) override;
  bool set_window_pos(platform::WindowHandle window, platform::WindowHandle insert_after, int x,
                      int y, int cx, int cy, unsigned flags) override;
  bool show_window(platform::WindowHandle window, int command) override;
  bool set_parent(platform::WindowHandle window, platform::WindowHandle parent) override;
  bool destroy_window(platform::WindowHandle window) override;

  std::vector<std::string> calls;
};

// Window records without a screen, and a message loop that runs one scripted action.
class TestPlatform : public platform::Platform {
 public:
  void process_messages() override;
  void wait_for_message(std::uint32_t) override {}
  std::uint32_t tick_count() override { return 0; }
  std::string local_time_text() override { return "12:00:00"; }
  std::int64_t utc_now_ms() override { return 0; }
  int random_int(int lo, int) override { return lo; }
  std::unique_ptr<platform::Timer> create_timer() override { return nullptr; }
  std::unique_ptr<platform::ClientSocket> create_client_socket() override { return nullptr; }
  std::unique_ptr<platform::ListenSocket> create_listen_socket() override { return nullptr; }
  platform::IniStore& ini() override { return ini_; }
  platform::NameLookup& names() override { return names_; }
  platform::PageUi& page_ui() override { return ui_; }
  RecordingWindows& windows() { return ui_.windows_; }
  void report_error(std::string_view message) override { errors.emplace_back(message); }

  int process_count = 0;
  // Run (once) by the next process_messages, as a pending message's handler would be.
  std::function<void()> on_next_process;
  std::vector<std::string> errors;

 private:
  // Nothing stored: every read gives its default.
  struct NoIni final : platform::IniStore {
    std::string read(const std::string&, const std::string&, const std::string&,
                     const std::string& default_value) override {
      return default_value;
    }
    void write(const std::string&, const std::string&, const std::string&,
               const std::string&) override {}
  };
  struct NoNames final : platform::NameLookup {
    std::string reverse_lookup(const std::string&) override { return {}; }
  };
  struct Ui final : platform::PageUi {
    platform::WindowManager& windows() override { return windows_; }
    RecordingWindows windows_;
  };
  NoIni ini_;
  NoNames names_;
  Ui ui_;
};

constexpr const char* kGuid = "71C4B0D2-59AF-4E38-9C15-2A6B7E0F4D93";

// A TMyPlugin in plugin_instance, talking to a RecordingHost. The platform is declared first
// so that it outlives the plug-in object.
class PluginFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sends "load" with the recording host's callback.
  void load();
  std::int32_t send(const char* event, void* data = nullptr) { return plugin_main(event, data); }
  // Clears plugin_instance, then destroys the object, as the library's unload does.
  void destroy_plugin();

  TestPlatform platform;
  RecordingHost host;
  std::unique_ptr<TMyPlugin> plugin;
  std::string settings_dir = "/tmp/settings/";
  std::string host_text = "host 1.0";
};
