#pragma once
// The win32 backend: WinSock events and timers as messages of a hidden message-only window,
// the thread's message loop; its parts: the profile functions, WinSock's name lookup and real
// controls. The product's instance
// is native_platform(); tests may make their own, one after another or side by side, on the
// thread that runs the messages.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/win32/message_window.h"
#include "platform/win32/win32_gui.h"

namespace platform::win32 {

class Win32Platform final : public Platform {
 public:
  // Touches no window and no socket: the DLL's instance is made during its start-up, under
  // the loader lock. The window is made when a timer or socket first needs it, WinSock is
  // started when a socket is first opened.
  Win32Platform();
  // Components made by this platform must be gone before it is. Destroys the window, with
  // every timer on it, and unregisters its class; waits for nothing.
  ~Win32Platform() override;

  // Every message pending for the thread, the host's windows' included, up to a bound.
  void process_messages() override { window_.process_messages(); }
  void wait_for_message(std::uint32_t timeout_ms) override { window_.wait_for_message(timeout_ms); }

  std::uint32_t tick_count() override;
  std::string local_time_text() override;
  std::int64_t utc_now_ms() override;
  int random_int(int lo, int hi) override;

  std::unique_ptr<Timer> create_timer() override;
  std::unique_ptr<ClientSocket> create_client_socket() override;
  std::unique_ptr<ListenSocket> create_listen_socket() override;
  std::unique_ptr<Bitmap> load_bitmap(const std::string& name,
                                      std::span<const std::uint8_t> embedded) override {
    return gui_.load_bitmap(name, embedded);
  }

  IniStore& ini() override { return profile_; }
  NameLookup& names() override { return names_; }
  PageUi& page_ui() override { return gui_; }

  // One line "gatelink: ..." to stderr and to the debugger, unless a sink is set.
  void report_error(std::string_view message) override;
  // What the accept rules decided goes to the system's debug output (a debugger, DebugView,
  // or wine's +debugstr channel): the messenger's plug-in has no log of its own.
  void watch_irc_verdict(const ServerConnection& connection, bool refused,
                         std::string_view why) override;
  // Where report_error() goes instead; an empty function restores the usual report.
  void set_error_sink(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }

  // How the client sockets look up their peers' names (on worker threads); for tests.
  void set_name_resolver(NameResolver resolver) { window_.set_resolver(std::move(resolver)); }

  // The hidden window that owns the socket and timer messages; nullptr until first needed.
  HWND message_window() const { return window_.existing_hwnd(); }

 private:
  // The profile functions.
  struct Profile final : IniStore {
    std::string read(const std::string& path, const std::string& section, const std::string& key,
                     const std::string& default_value) override;
    void write(const std::string& path, const std::string& section, const std::string& key,
               const std::string& value) override;
  };
  // WinSock's lookup, or a test's resolver.
  struct Names final : NameLookup {
    explicit Names(MessageWindow& window) : window(window) {}
    std::string reverse_lookup(const std::string& address) override;
    MessageWindow& window;
  };

  MessageWindow window_;
  Profile profile_;
  Names names_{window_};
  std::mt19937 random_;
  std::function<void(std::string_view)> sink_;
  // Last: its windows go before the message window does.
  Win32Gui gui_;
};

}  // namespace platform::win32
