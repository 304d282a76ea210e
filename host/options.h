#pragma once
// The host program's command line.
#include <optional>
#include <string>
#include <vector>

namespace host {

struct Options {
  std::string settings_dir;  // ends with '/'
  std::string plugin_path;
  bool help = false;
};

// Reads the arguments after the program name. `program_dir` is where the plug-in is looked
// for by default. Throws std::invalid_argument for an unknown or incomplete option.
Options parse_options(const std::vector<std::string>& args, const std::string& program_dir);
// $XDG_CONFIG_HOME/gatelink/, else ~/.config/gatelink/.
std::string default_settings_dir();
// The directory and its missing parents; throws std::runtime_error when it cannot.
void make_directories(const std::string& dir);
// The directory this program was started from.
std::string program_directory(const char* argv0);

extern const char* const kUsage;

}  // namespace host
