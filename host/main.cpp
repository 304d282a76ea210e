// gatelink: the host messenger's stand-in. Loads the plug-in library through its two exports,
// sends it the host's events, answers its requests and runs the user-interface thread's
// message loop, which the plug-in's sockets and timers share (one platform library).
#include <dlfcn.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "host/host_requests.h"
#include "host/options.h"
#include "platform/posix/posix_platform.h"
#include "plugin/exports.h"
#include "plugin/host_records.h"

#ifndef GATELINK_VERSION
#define GATELINK_VERSION "?"
#endif

namespace {

const char kHostText[] = "gatelink host " GATELINK_VERSION;

struct Plugin {
  void* library = nullptr;
  TPluginMainFunc main = nullptr;
  TPluginVersionFunc version = nullptr;

  std::int32_t send(const char* event, void* data = nullptr) const { return main(event, data); }
};

Plugin load_plugin(const std::string& path) {
  Plugin plugin;
  plugin.library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!plugin.library) throw std::runtime_error(std::string("cannot load the plug-in: ") + ::dlerror());
  plugin.main = reinterpret_cast<TPluginMainFunc>(::dlsym(plugin.library, "plugin_main"));
  plugin.version = reinterpret_cast<TPluginVersionFunc>(::dlsym(plugin.library, "plugin_version"));
  if (!plugin.main || !plugin.version) {
    ::dlclose(plugin.library);
    throw std::runtime_error(path + " does not export plugin_main and plugin_version");
  }
  return plugin;
}

// Runs the plug-in's shutdown. A library that the system keeps mapped would skip it.
void unload_plugin(Plugin& plugin, const std::string& path) {
  ::dlclose(plugin.library);
  plugin = Plugin{};
  if (void* still = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    std::fprintf(stderr, "gatelink: the plug-in stayed loaded after unloading it\n");
    ::dlclose(still);
  }
}

int run(const host::Options& options) {
  host::make_directories(options.settings_dir);

  Plugin plugin = load_plugin(options.plugin_path);
  const std::int32_t version = plugin.version();
  if (version == 0) throw std::runtime_error(options.plugin_path + " did not start (plugin_version is 0)");

  TLoadRecord load{};
  load.settings_dir = options.settings_dir.c_str();
  load.host_text = kHostText;
  load.callback = &host::host_callback;
  plugin.send("load", &load);
  std::fprintf(stderr, "gatelink: %s loaded (%s, interface %d), settings in %s\n",
               options.plugin_path.c_str(), load.version_text, version, options.settings_dir.c_str());
  std::fflush(stderr);
  plugin.send("initialLoad");
  plugin.send("start");

  auto& loop = platform::posix::instance();
  loop.watch_signals({SIGINT, SIGTERM}, [&loop](int) { loop.quit(); });
  loop.run();

  plugin.send("stop");
  plugin.send("unload");
  unload_plugin(plugin, options.plugin_path);
  std::fprintf(stderr, "gatelink: stopped\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  host::Options options;
  try {
    options = host::parse_options(std::vector<std::string>(argv + 1, argv + argc),
                                  host::program_directory(argv[0]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gatelink: %s\n\n%s", e.what(), host::kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(host::kUsage, stdout);
    return 0;
  }
  try {
    return run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gatelink: %s\n", e.what());
    return 1;
  }
}
