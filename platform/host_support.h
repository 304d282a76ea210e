#pragma once
// What the host program takes from the operating system: loading the plug-in library and
// finding its exports, the user-interface thread's message loop with the user's requests to
// stop it, the program's and the settings' directories, and a top-level window of its own for
// the preferences page. The plug-in is not built on this; only the host program is.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/windows.h"

namespace platform::host {

// A loaded library. Unloading it runs its finalisation unless the system keeps it mapped.
class Library {
 public:
  // Throws std::runtime_error("cannot load the plug-in: REASON") when it cannot be loaded.
  explicit Library(const std::string& path);
  // Unloads it when unload() has not.
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The address of an exported function; nullptr when there is none of that name.
  void* symbol(const char* name) const;
  // Unloads the library. True when the system still has it mapped afterwards (something
  // pinned it), so that its finalisation did not run.
  bool unload();

 private:
  void* handle_ = nullptr;
  std::string path_;
};

// The user-interface thread's message loop, with the user's stop requests delivered to it as
// messages: SIGINT and SIGTERM on posix; Ctrl-C, Ctrl-Break and closing the console on
// Windows. One exists at a time, on the thread that made it; it must be made before the
// library's windows and sockets need their messages.
class MessageLoop {
 public:
  MessageLoop();
  // On Windows, tells a console-close handler that is waiting for the program that it is done.
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Runs every message of this thread until a stop is requested; at once when one already was.
  void run();
  // Runs the messages for `ms` milliseconds, sleeping while there are none; returns early
  // when a stop is requested.
  void run_for(std::uint32_t ms);
  // Asks the loop to stop, as the user's requests do. Only on the loop's thread.
  void request_stop();
  bool stop_requested() const { return stop_requested_; }
  // Runs once, at the first stop request made after it is set. That request may come while a
  // handler of the library's processes messages inside a wait of its own: this is how the
  // library learns of it before that handler returns. What escapes it is reported on stderr.
  void on_stop(std::function<void()> handler) { on_stop_ = std::move(handler); }

  // A window whose keyboard messages are handled as a dialog's (Tab between its controls),
  // as a messenger does for the preference pages it is told of, until it is removed.
  void add_dialog(WindowHandle window);
  void remove_dialog(WindowHandle window);

  struct Impl;

 private:
  // Marks the stop and runs the on_stop handler, the first time only.
  void note_stop();

  std::unique_ptr<Impl> impl_;
  bool stop_requested_ = false;
  std::function<void()> on_stop_;
  friend struct Impl;
};

// A top-level window of the host's own, with the given title and client area. Closing it
// requests the loop's stop. The window goes when the object does.
class HostWindow {
 public:
  HostWindow(MessageLoop& loop, const std::string& title, int client_width, int client_height);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  WindowHandle handle() const { return handle_; }

 private:
  WindowHandle handle_ = 0;
};

// The directory the running program's file is in, without a separator at the end.
std::string program_directory();
// Where the settings live when the command line names no directory, ending with a separator:
// $XDG_CONFIG_HOME/gatelink/, else ~/.config/gatelink/ on posix; %APPDATA%\Gatelink\ on
// Windows.
std::string default_settings_dir();
// The plug-in library's file name on this system.
std::string plugin_file_name();
// The directory with a separator at its end unless it ends with one already ('/' anywhere,
// also '\' on Windows).
std::string with_separator(std::string dir);
// Creates the directory and its missing parents; throws std::runtime_error when it cannot or
// when something other than a directory is in the way.
void make_directories(const std::string& dir);

}  // namespace platform::host
