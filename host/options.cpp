#include "host/options.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace host {

const char* const kUsage =
    "usage: gatelink [--settings-dir DIR] [--plugin PATH]\n"
    "\n"
    "Runs the Gatelink plug-in as a messenger would: loads PATH (default: libgatelink.so\n"
    "beside this program) through plugin_version and plugin_main, sends \"load\" with the\n"
    "settings directory DIR (default $XDG_CONFIG_HOME/gatelink/, else ~/.config/gatelink/;\n"
    "created when missing; the settings file is DIR/GATELINK.INI), then \"initialLoad\" and\n"
    "\"start\", and runs the message loop. Point an IRC client at 127.0.0.1 and the local\n"
    "port (default 6667). Tray alerts are printed on standard error as \"tray alert: TEXT\".\n"
    "SIGINT or SIGTERM sends \"stop\" and \"unload\", unloads the plug-in and exits with 0.\n";

namespace {

std::string with_slash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string home_directory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

}  // namespace

std::string default_settings_dir() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return with_slash(config) + "gatelink/";
  return with_slash(home_directory()) + ".config/gatelink/";
}

Options parse_options(const std::vector<std::string>& args, const std::string& program_dir) {
  Options options;
  std::string settings_dir;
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
    } else {
      throw std::invalid_argument("unknown argument: " + arg);
    }
  }
  options.settings_dir = settings_dir.empty() ? default_settings_dir() : with_slash(settings_dir);
  if (options.plugin_path.empty()) options.plugin_path = with_slash(program_dir) + "libgatelink.so";
  return options;
}

void make_directories(const std::string& dir) {
  std::string path;
  std::size_t at = 0;
  while (at < dir.size()) {
    const std::size_t slash = dir.find('/', at + 1);
    const std::size_t end = slash == std::string::npos ? dir.size() : slash;
    path = dir.substr(0, end);
    at = end;
    if (path.empty() || path == "/") continue;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  }
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw std::runtime_error(dir + " is not a directory");
}

std::string program_directory(const char* argv0) {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string(argv0 ? argv0 : "");
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

}  // namespace host
