#include "host/options.h"

#include <charconv>
#include <stdexcept>

#include "platform/host_support.h"

namespace host {

// The same on both systems.
#define TESTING_OPTIONS \
    "For testing:\n" \
    "  --events LIST     sends LIST instead of load,initialLoad,start: event names (load,\n" \
    "                    initialLoad, start, stop, unload) and pump:MS, which processes\n" \
    "                    messages for MS milliseconds, separated by commas\n" \
    "  --trace-requests  prints each event sent and each request of the plug-in on standard\n" \
    "                    error, as \"event: NAME\" and \"request: NAME ...\"\n"

#if defined(_WIN32)
const char* const kUsage =
    "usage: gatelink.exe [--settings-dir DIR] [--plugin PATH] [--show-prefs]\n"
    "\n"
    "Runs the Gatelink plug-in as a messenger would: loads PATH (default: gatelink.dll\n"
    "beside this program) through plugin_version and plugin_main, sends \"load\" with the\n"
    "settings directory DIR (default %APPDATA%\\Gatelink\\; created when missing; the\n"
    "settings file is DIR\\GATELINK.INI), then \"initialLoad\" and \"start\", and runs the\n"
    "message loop. Point an IRC client at 127.0.0.1 and the local port (default 6667).\n"
    "Tray alerts are printed on standard error as \"tray alert: TEXT\". Ctrl-C, Ctrl-Break\n"
    "or closing the console sends \"stop\" and \"unload\", unloads the plug-in and exits with 0.\n"
    "\n"
    "  --show-prefs      after \"start\", shows the plug-in's preferences page (\"prefsShow\")\n"
    "                    in a window of its own; closing the window ends the program as\n"
    "                    Ctrl-C does\n"
    "\n"
    TESTING_OPTIONS;
#else
const char* const kUsage =
    "usage: gatelink [--settings-dir DIR] [--plugin PATH] [--show-prefs]\n"
    "\n"
    "Runs the Gatelink plug-in as a messenger would: loads PATH (default: libgatelink.so\n"
    "beside this program) through plugin_version and plugin_main, sends \"load\" with the\n"
    "settings directory DIR (default $XDG_CONFIG_HOME/gatelink/, else ~/.config/gatelink/;\n"
    "created when missing; the settings file is DIR/GATELINK.INI), then \"initialLoad\" and\n"
    "\"start\", and runs the message loop. Point an IRC client at 127.0.0.1 and the local\n"
    "port (default 6667). Tray alerts are printed on standard error as \"tray alert: TEXT\".\n"
    "SIGINT or SIGTERM sends \"stop\" and \"unload\", unloads the plug-in and exits with 0.\n"
    "\n"
    "  --show-prefs      after \"start\", shows the plug-in's preferences page (\"prefsShow\")\n"
    "                    in a window of its own, here a window record without a screen\n"
    "\n"
    TESTING_OPTIONS;
#endif
#undef TESTING_OPTIONS

std::vector<Step> parse_steps(const std::string& list) {
  static const char* const kEvents[] = {"load", "initialLoad", "start", "stop", "unload"};
  std::vector<Step> steps;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = list.find(',', at);
    const std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (item.rfind("pump:", 0) == 0) {
      const std::string digits = item.substr(5);
      Step step;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), step.pump_ms);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        throw std::invalid_argument("not a pump:MS step: " + item);
      steps.push_back(step);
    } else {
      bool known = false;
      for (const char* event : kEvents) known = known || item == event;
      if (!known) throw std::invalid_argument("unknown event: \"" + item + "\"");
      steps.push_back(Step{item});
    }
    if (comma == std::string::npos) return steps;
    at = comma + 1;
  }
}

Options parse_options(const std::vector<std::string>& args, const Defaults& defaults) {
  Options options;
  std::string settings_dir;
  bool steps_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](const char* name) -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(std::string(name) + " needs a value");
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--settings-dir") {
      settings_dir = value("--settings-dir");
    } else if (arg == "--plugin") {
      options.plugin_path = value("--plugin");
    } else if (arg == "--show-prefs") {
      options.show_prefs = true;
    } else if (arg == "--events") {
      options.steps = parse_steps(value("--events"));
      steps_given = true;
    } else if (arg == "--trace-requests") {
      options.trace_requests = true;
    } else {
      throw std::invalid_argument("unknown argument: " + arg);
    }
  }
  options.settings_dir =
      settings_dir.empty() ? defaults.settings_dir : platform::host::with_separator(settings_dir);
  if (options.plugin_path.empty()) options.plugin_path = defaults.plugin_path;
  if (!steps_given) options.steps = {Step{"load"}, Step{"initialLoad"}, Step{"start"}};
  return options;
}

}  // namespace host
