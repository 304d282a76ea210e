#pragma once
// The host program's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// One step of the start: an event sent to the plug-in by name, or (empty name) a spell of
// message processing.
struct Step {
  std::string event;
  std::uint32_t pump_ms = 0;

  bool operator==(const Step&) const = default;
};

struct Options {
  std::string settings_dir;  // ends with a separator
  std::string plugin_path;
  std::vector<Step> steps;  // "load", "initialLoad", "start" unless --events says otherwise
  bool show_prefs = false;
  bool trace_requests = false;
  bool help = false;

  // For this run only: put over the settings file's values, never written to it (Linux).
  std::optional<int> irc_port;
  std::string toc_host;  // empty: the file's
  std::optional<int> toc_port;
  bool no_listen = false;
  // The log (Linux): 0 silent, 1 what happens (-v), 2 every line and frame too (-vv).
  int verbosity = 0;
  std::string log_file;
  bool version = false;
};

// What the command line leaves out: the system's defaults.
struct Defaults {
  std::string settings_dir;  // ends with a separator
  std::string plugin_path;
};

// Reads the arguments after the program name. Throws std::invalid_argument for an unknown or
// incomplete option or a malformed event list.
Options parse_options(const std::vector<std::string>& args, const Defaults& defaults);
// "load,pump:300,start": the events the plug-in knows, by name, and pump:MS.
std::vector<Step> parse_steps(const std::string& list);

extern const char* const kUsage;

}  // namespace host
