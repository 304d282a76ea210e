#include "host/options.h"

#include <charconv>
#include <stdexcept>

#include "platform/host_support.h"

namespace host {

// The same on both systems.
#define TESTING_OPTIONS                                                                      \
  "For testing:\n"                                                                           \
  "  --events LIST     sends LIST instead of load,initialLoad,start: event names (load,\n"   \
  "                    initialLoad, start, stop, unload) and pump:MS, which processes\n"     \
  "                    messages for MS milliseconds, separated by commas\n"                  \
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
    "\n" TESTING_OPTIONS;
#else
const char* const kUsage =
    "usage: gatelink [OPTION]...\n"
    "\n"
    "Gatelink lets an IRC client reach AIM. It runs a small IRC server for one client on this\n"
    "machine and signs on to a TOC server for it; your buddy list is the IRC channel\n"
    "#CONTACT_LIST, and a buddy named Bob is the user Bob-AIM there.\n"
    "\n"
    "Point your IRC client at 127.0.0.1, port 6667 (or the port set below), for example\n"
    "  irssi -c 127.0.0.1 -p 6667 -n joe\n"
    "then type \"CONNECT <screen name> <password>\" in #CONTACT_LIST, or store the account\n"
    "in the settings file to sign on at start (see [Account] below).\n"
    "\n"
    "Options for this run only (the settings file is not changed):\n"
    "  --irc-port N        listen for the IRC client on port N\n"
    "  --toc-host HOST     sign on through the TOC server HOST (name or address)\n"
    "  --toc-port N        ... on port N\n"
    "  --no-listen         do not open the IRC port\n"
    "\n"
    "Other options:\n"
    "  -v, --verbose       tell on standard error, with the time, what the gateway does:\n"
    "                      the IRC port, clients, sign-on and sign-off with the reason;\n"
    "                      -vv also shows every IRC line and TOC frame (passwords as ***)\n"
    "  --log-file PATH     append that log to PATH instead (-v is implied)\n"
    "  --settings-dir DIR  where the settings are (default $XDG_CONFIG_HOME/gatelink/, else\n"
    "                      ~/.config/gatelink/; created when missing)\n"
    "  --plugin PATH       the gateway library (default libgatelink.so beside this program,\n"
    "                      else ../lib/gatelink/libgatelink.so from it)\n"
    "  --version           print the version and exit\n"
    "  -h, --help          print this help and exit\n"
    "\n"
    "The settings file is DIR/GATELINK.INI, read at start. Section [Settings]: Edit1 = TOC\n"
    "server (default localhost), Edit2 = its port (5190), Edit3 = the IRC port (6667),\n"
    "Checkbox1 = 1 to open the IRC port, Checkbox2 = 1 to print status changes. Section\n"
    "[Account]: ScreenName, Password and AutoConnect=1 sign on at start and again when the\n"
    "server drops the connection; the file must then be readable by you alone (chmod 600).\n"
    "\n"
    "Status changes are printed on standard error as \"tray alert: TEXT\". SIGINT or SIGTERM\n"
    "stops the gateway with exit status 0; an IRC port that cannot be opened at start ends it\n"
    "with status 1, a bad command line with 2.\n"
    "\n" TESTING_OPTIONS
    "  --show-prefs      after \"start\", shows the plug-in's preferences page (\"prefsShow\")\n"
    "                    in a window of its own, here a window record without a screen\n";
#endif
#undef TESTING_OPTIONS

std::vector<Step> parse_steps(const std::string& list) {
  static const char* const kEvents[] = {"load", "initialLoad", "start", "stop", "unload"};
  std::vector<Step> steps;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = list.find(',', at);
    const std::string item =
        list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (item.rfind("pump:", 0) == 0) {
      const std::string digits = item.substr(5);
      Step step;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), step.pump_ms);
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

#if !defined(_WIN32)
namespace {

int port_value(const char* name, const std::string& text) {
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 1 ||
      port > 65535)
    throw std::invalid_argument(std::string(name) + " needs a port number from 1 to 65535, not \"" +
                                text + "\"");
  return port;
}

}  // namespace
#endif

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
#if !defined(_WIN32)
    } else if (arg == "--irc-port") {
      options.irc_port = port_value("--irc-port", value("--irc-port"));
    } else if (arg == "--toc-port") {
      options.toc_port = port_value("--toc-port", value("--toc-port"));
    } else if (arg == "--toc-host") {
      options.toc_host = value("--toc-host");
      if (options.toc_host.empty()) throw std::invalid_argument("--toc-host needs a host name");
    } else if (arg == "--no-listen") {
      options.no_listen = true;
    } else if (arg == "--verbose" || arg == "-v") {
      ++options.verbosity;
    } else if (arg.size() > 1 && arg[0] == '-' &&
               arg.find_first_not_of('v', 1) == std::string::npos) {
      options.verbosity += static_cast<int>(arg.size() - 1);  // -vv
    } else if (arg == "--log-file") {
      options.log_file = value("--log-file");
      if (options.log_file.empty()) throw std::invalid_argument("--log-file needs a path");
    } else if (arg == "--version") {
      options.version = true;
#endif
    } else {
      throw std::invalid_argument("unknown argument: " + arg);
    }
  }
  options.settings_dir =
      settings_dir.empty() ? defaults.settings_dir : platform::host::with_separator(settings_dir);
  if (options.plugin_path.empty()) options.plugin_path = defaults.plugin_path;
  if (!steps_given) options.steps = {Step{"load"}, Step{"initialLoad"}, Step{"start"}};
  if (!options.log_file.empty() && options.verbosity == 0) options.verbosity = 1;
  return options;
}

}  // namespace host
