// The host program's system side on posix: dlopen, the shared platform instance's loop with
// SIGINT and SIGTERM as its messages, and the XDG settings directory. The plug-in runs on the
// same platform instance (one shared platform library), so the loop here is also the one its
// sockets and timers need.
#include "platform/host_support.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/posix/posix_platform.h"

namespace platform::host {

Library::Library(const std::string& path) : path_(path) {
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error(std::string("cannot load the plug-in: ") + ::dlerror());
}

Library::~Library() {
  if (handle_) ::dlclose(handle_);
}

void* Library::symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

bool Library::unload() {
  if (!handle_) return false;
  ::dlclose(handle_);
  handle_ = nullptr;
  void* still = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!still) return false;
  ::dlclose(still);
  return true;
}

struct MessageLoop::Impl {
  posix::PosixPlatform& platform = posix::instance();
};

MessageLoop::MessageLoop() : impl_(std::make_unique<Impl>()) {
  impl_->platform.watch_signals({SIGINT, SIGTERM}, [this](int) { request_stop(); });
}

// The signals' earlier dispositions come back; nothing is left pointing at this loop.
MessageLoop::~MessageLoop() { impl_->platform.watch_signals({}, {}); }

void MessageLoop::run() {
  auto& platform = impl_->platform;
  while (!stop_requested_) {
    platform.wait_for_message(kWaitForever);
    platform.process_messages();
  }
}

void MessageLoop::run_for(std::uint32_t ms) {
  auto& platform = impl_->platform;
  const std::uint32_t start = platform.tick_count();
  platform.process_messages();
  for (;;) {
    const std::uint32_t passed = platform.tick_count() - start;
    if (stop_requested_ || passed >= ms) return;
    platform.wait_for_message(ms - passed);
    platform.process_messages();
  }
}

void MessageLoop::request_stop() { note_stop(); }

// Headless windows take no keyboard.
void MessageLoop::add_dialog(WindowHandle) {}
void MessageLoop::remove_dialog(WindowHandle) {}

// A window record of the shared platform: the plug-in's page is placed into it as into a real
// one. Nothing can close it; the stop requests end the program.
HostWindow::HostWindow(MessageLoop&, const std::string&, int client_width, int client_height) {
  auto& windows = posix::instance().page_ui().windows();
  handle_ = windows.create_window(0, client_width, client_height);
  windows.show_window(handle_, kSwShow);
}

HostWindow::~HostWindow() {
  // The page's windows may have gone already, and this one with them.
  auto& platform = posix::instance();
  if (platform.has_page_ui()) platform.page_ui().windows().destroy_window(handle_);
}

std::string program_directory() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  const std::string exe = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

namespace {

std::string home_directory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

}  // namespace

std::string default_settings_dir() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return with_separator(config) + "gatelink/";
  return with_separator(home_directory()) + ".config/gatelink/";
}

std::string plugin_file_name() { return "libgatelink.so"; }

std::string with_separator(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

void make_directories(const std::string& dir) {
  std::size_t at = 0;
  while (at < dir.size()) {
    const std::size_t slash = dir.find('/', at + 1);
    const std::size_t end = slash == std::string::npos ? dir.size() : slash;
    const std::string path = dir.substr(0, end);
    at = end;
    if (path.empty() || path == "/") continue;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw std::runtime_error(dir + " is not a directory");
}

}  // namespace platform::host
