// gatelink: the host messenger's stand-in. Loads the plug-in library through its two exports,
// sends it the host's events, answers its requests and runs the user-interface thread's
// message loop, which carries the plug-in's socket and timer messages as a messenger's does.
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gatelink_version.h"
#include "host/host_requests.h"
#include "host/options.h"
#include "platform/host_support.h"
#include "plugin/exports.h"
#include "plugin/host_records.h"

#if !defined(_WIN32)
#include <filesystem>
#include <random>

#include "host/log.h"
#include "host/session_log.h"
#include "host/settings_check.h"
#include "platform/posix/posix_platform.h"
#endif

namespace {

const char kHostText[] = "gatelink host " GATELINK_VERSION;
const char kPrefsTitle[] = "Gatelink preferences";
// The page is 388 x 406; the window leaves this much room around it.
constexpr int kPageWidth = 388;
constexpr int kPageHeight = 406;
constexpr int kPageMargin = 8;

struct Plugin {
  TPluginMainFunc main = nullptr;
  TPluginVersionFunc version = nullptr;
  bool trace = false;

  std::int32_t send(const char* event, void* data = nullptr) const {
    if (trace) {
      std::fprintf(stderr, "event: %s\n", event);
      std::fflush(stderr);
    }
    return main(event, data);
  }
};

Plugin find_exports(const platform::host::Library& library, const std::string& path) {
  Plugin plugin;
  plugin.main = reinterpret_cast<TPluginMainFunc>(library.symbol("plugin_main"));
  plugin.version = reinterpret_cast<TPluginVersionFunc>(library.symbol("plugin_version"));
  if (!plugin.main || !plugin.version)
    throw std::runtime_error(path + " does not export plugin_main and plugin_version");
  return plugin;
}

#if !defined(_WIN32)
// 32 random bytes as hex, from the system's source of randomness.
std::string unguessable_text() {
  std::random_device source;
  std::string text;
  for (int i = 0; i < 8; ++i) {
    char word[9];
    std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(source()));
    text += word;
  }
  return text;
}

// The standalone program's own side on Linux: the log and the sockets' watch, the warnings
// about the settings file, this run's values put over it, and the end of the run when the
// IRC port cannot be opened at start.
class Standalone {
 public:
  Standalone(const host::Options& options, platform::host::MessageLoop& loop)
      : platform_(platform::posix::instance()), session_(log_), loop_(loop) {
    log_.open(options.verbosity, options.log_file);
    const std::string path = options.settings_dir + "GATELINK.INI";
    for (const std::string& warning : host::check_settings_file(path)) log_.warn(warning);

    platform::posix::PosixPlatform::IniOverlay overlay;
    overlay.path = path;
    if (options.toc_host.size()) overlay.values.push_back({"Settings", "Edit1", options.toc_host});
    if (options.toc_port)
      overlay.values.push_back({"Settings", "Edit2", std::to_string(*options.toc_port)});
    if (options.irc_port)
      overlay.values.push_back({"Settings", "Edit3", std::to_string(*options.irc_port)});
    if (options.no_listen) overlay.values.push_back({"Settings", "Checkbox1", "0"});
    overlay.owner_only.push_back({"Account", "Password"});
    // Asked of clients only when set: a file others can read still asks for a password, one
    // that no client knows.
    overlay.owner_only.push_back({"Settings", "IrcPassword", unguessable_text()});
    const std::string shown = host::printable(path.c_str());
    overlay.on_refused = [this, shown](const platform::posix::PosixPlatform::IniOverlay::Key& key,
                                       unsigned mode) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "%04o", mode);
      if (key.key == "IrcPassword") {
        log_.warn(shown + " can be read by others than its owner (mode " + octal +
                  "): its IRC password is not used and no client is served; make it private with "
                  "chmod 600 " +
                  shown);
        return;
      }
      log_.warn(shown + " can be read by others than its owner (mode " + octal +
                "): its stored password is not used; make it private with chmod 600 " + shown);
    };
    platform_.set_ini_overlay(std::move(overlay));

    session_.on_listen_failed = [this](int port, int error) {
      if (session_.has_listened() || failed_) return;
      failed_ = true;
      std::fprintf(stderr, "gatelink: %s\n", host::listen_failure_text(port, error).c_str());
      std::fflush(stderr);
      // That line is the run's last word: the plug-in's alert of the same refusal, which comes
      // next, is not printed as well.
      host::host_state().show_alerts = false;
      // Out of the plug-in's handler first: the stop is sent to it from the loop.
      stop_timer_->set_enabled(true);
    };
    stop_timer_ = platform_.create_timer();
    stop_timer_->set_interval(1);
    stop_timer_->on_timer = [this] {
      stop_timer_->set_enabled(false);
      loop_.request_stop();
    };
    platform::posix::set_traffic_watch(&session_);
    platform_.set_error_sink([this](std::string_view message) {
      std::fprintf(stderr, "gatelink: %.*s\n", static_cast<int>(message.size()), message.data());
      std::fflush(stderr);
      log_.line(1, "error: " + std::string(message));
    });
  }
  ~Standalone() {
    platform::posix::set_traffic_watch(nullptr);
    platform_.set_error_sink({});
    platform_.set_ini_overlay({});
  }
  Standalone(const Standalone&) = delete;
  Standalone& operator=(const Standalone&) = delete;

  // The exit status the run ends with.
  int status() const { return failed_ ? 1 : 0; }
  host::Log& log() { return log_; }

 private:
  platform::posix::PosixPlatform& platform_;
  host::Log log_;
  host::SessionLog session_;
  platform::host::MessageLoop& loop_;
  std::unique_ptr<platform::Timer> stop_timer_;
  bool failed_ = false;
};
#endif

int run(const host::Options& options) {
  // The stop requests are watched first: a Ctrl-C or SIGTERM that comes while the directory is
  // made or the library loads still ends the program in order.
  platform::host::MessageLoop loop;
  platform::host::make_directories(options.settings_dir);
#if !defined(_WIN32)
  Standalone standalone(options, loop);
#endif

  host::HostState& state = host::host_state();
  state.trace = options.trace_requests;
  state.on_dialog_add = [&loop](platform::WindowHandle window) { loop.add_dialog(window); };
  state.on_dialog_remove = [&loop](platform::WindowHandle window) { loop.remove_dialog(window); };

  platform::host::Library library(options.plugin_path);
  Plugin plugin = find_exports(library, options.plugin_path);
  plugin.trace = options.trace_requests;
  const std::int32_t version = plugin.version();
  if (version == 0)
    throw std::runtime_error(options.plugin_path + " did not start (plugin_version is 0)");

  // The page goes back and the plug-in is stopped as soon as a stop is asked for, which may
  // be while a handler of the plug-in's waits with the thread's messages running: the plug-in
  // then ends that wait at once instead of pacing out what it had left. Unloading waits until
  // the loop below has returned, out of every handler of the library's.
  std::unique_ptr<platform::host::HostWindow> window;
  bool stopped = false;
  const auto stop_plugin = [&] {
    if (stopped) return;
    stopped = true;
    if (window) {
      // Leaving the window is the user's cancel: the page takes its window back out.
      TPrefsActionRecord cancel{};
      cancel.host_size = sizeof cancel;
      cancel.action = 0;
      plugin.send("prefsAction", &cancel);
    }
    plugin.send("stop");
  };
  loop.on_stop(stop_plugin);

  TLoadRecord load{};
  load.settings_dir = options.settings_dir.c_str();
  load.host_text = kHostText;
  load.callback = &host::host_callback;
  for (const host::Step& step : options.steps) {
    if (loop.stop_requested()) break;
    if (step.event.empty()) {
      loop.run_for(step.pump_ms);
      continue;
    }
    const bool is_load = step.event == "load";
    plugin.send(step.event.c_str(), is_load ? &load : nullptr);
    if (is_load) {
      std::fprintf(stderr, "gatelink: %s loaded (%s, interface %d), settings in %s\n",
                   host::printable(options.plugin_path.c_str()).c_str(),
                   host::printable(load.version_text).c_str(), version,
                   host::printable(options.settings_dir.c_str()).c_str());
      std::fflush(stderr);
    }
  }

  int status = 0;
  if (options.show_prefs && !loop.stop_requested()) {
    if (state.registered_page.empty()) {
      std::fprintf(stderr, "gatelink: the plug-in registered no preferences page\n");
      status = 1;
      loop.request_stop();
    } else {
      window = std::make_unique<platform::host::HostWindow>(
          loop, kPrefsTitle, kPageWidth + 2 * kPageMargin, kPageHeight + 2 * kPageMargin);
      TPrefsShowRecord show{};
      show.host_size = sizeof show;
      show.show = 1;
      show.top_name = state.registered_page.c_str();
      show.sub_name = nullptr;
      show.parent = window->handle();
      show.x = kPageMargin;
      show.y = kPageMargin;
      plugin.send("prefsShow", &show);
    }
  }

  loop.run();

  stop_plugin();
  loop.on_stop({});
  plugin.send("unload");
  // The plug-in's shutdown runs as it is unloaded; a library the system keeps would skip it.
  if (library.unload())
    std::fprintf(stderr, "gatelink: the plug-in stayed loaded after unloading it\n");
  window.reset();
  std::fprintf(stderr, "gatelink: stopped\n");
  std::fflush(stderr);
#if !defined(_WIN32)
  standalone.log().line(1, "stopped");
  if (status == 0) status = standalone.status();
#endif
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  host::Options options;
  try {
    const std::string program_dir =
        platform::host::with_separator(platform::host::program_directory());
    std::string plugin = program_dir + platform::host::plugin_file_name();
#if !defined(_WIN32)
    // Installed, the library is in lib/gatelink/ beside the program's bin/.
    if (!std::filesystem::exists(plugin))
      plugin = program_dir + "../lib/gatelink/" + platform::host::plugin_file_name();
#endif
    const host::Defaults defaults{platform::host::default_settings_dir(), plugin};
    options = host::parse_options(std::vector<std::string>(argv + 1, argv + argc), defaults);
  } catch (const std::exception& e) {
    // One line of why, as command-line programs do; the whole help only when asked for.
    std::fprintf(stderr, "gatelink: %s\nTry 'gatelink --help' for the options.\n", e.what());
    return 2;
  }
  if (options.help) {
    std::fputs(host::kUsage, stdout);
    return 0;
  }
#if !defined(_WIN32)
  if (options.version) {
    std::printf("gatelink %s\n", GATELINK_VERSION);
    return 0;
  }
#endif
  try {
    return run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gatelink: %s\n", e.what());
    return 1;
  }
}
