#pragma once
// The posix backend: the thread's message loop on poll(2), real timers, real sockets, INI
// files on disk and headless window records. One instance serves the whole process (the
// host program and the plug-in share it through the platform library); tests may make their
// own.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless_windows.h"
#include "platform/platform.h"
#include "platform/posix/event_loop.h"

namespace platform::posix {

class SignalWatch;

class PosixPlatform final : public Platform {
 public:
  PosixPlatform();
  // Components made by this platform must be gone before it is.
  ~PosixPlatform() override;

  void process_messages() override { loop_.process_messages(); }
  void wait_for_message(std::uint32_t timeout_ms) override { loop_.wait_for_message(timeout_ms); }

  std::uint32_t tick_count() override;
  std::string local_time_text() override;
  std::int64_t utc_now_ms() override;
  int random_int(int lo, int hi) override;

  std::unique_ptr<Timer> create_timer() override;
  std::unique_ptr<ClientSocket> create_client_socket() override;
  std::unique_ptr<ListenSocket> create_listen_socket() override;
  WindowManager& windows() override { return windows_; }

  std::string reverse_lookup(const std::string& address) override;

  std::string ini_read(const std::string& path, const std::string& section, const std::string& key,
                       const std::string& default_value) override;
  void ini_write(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& value) override;

  // To stderr, one line each, unless a sink is set.
  void report_error(std::string_view message) override;

  // Handed to the traffic watch, when one is set.
  bool traffic_watched() const override;
  void watch_irc_line(const ServerConnection& connection, bool from_client, std::string_view line) override;
  void watch_irc_verdict(const ServerConnection& connection, bool refused, std::string_view why) override;
  void watch_toc_frame(bool from_server, int type, int seq, std::string_view data) override;
  void watch_signing_on(std::string_view screen_name) override;

  // --- for the host program (and tests) ---
  // Delivers the given signals as messages: `handler` runs with the signal's number inside
  // process_messages(), like any other handler. A later call replaces the earlier watch;
  // destroying the platform puts the old dispositions back. Throws std::runtime_error when
  // it cannot be set up.
  void watch_signals(std::initializer_list<int> signals, std::function<void(int)> handler);
  // Waits for and processes messages until a handler calls quit().
  void run();
  void quit() { quit_ = true; }
  // Where report_error() goes instead of stderr; an empty function restores stderr.
  void set_error_sink(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }

  EventLoop& loop() { return loop_; }
  // How the client sockets look up their peers' names (on worker threads); for tests.
  void set_name_resolver(NameResolver resolver) { loop_.set_resolver(std::move(resolver)); }

  // What a program running the plug-in puts over one settings file for a run: values read
  // in place of the file's and never written to it, and values that are read only while the
  // file is open to its owner alone (a stored password), else refused with a report.
  struct IniOverlay {
    struct Value {
      std::string section, key, value;
    };
    struct Key {
      std::string section, key;
      // What a refused key reads as: the caller's default unless set. A secret that guards a
      // door reads as one nobody knows, so that the door stays shut.
      std::optional<std::string> refused_value = std::nullopt;
    };
    std::string path;
    std::vector<Value> values;
    std::vector<Key> owner_only;
    // The file's permission bits when an owner-only key was asked for and refused.
    std::function<void(const Key& key, unsigned mode)> on_refused;
  };
  void set_ini_overlay(IniOverlay overlay) { overlay_ = std::move(overlay); }

 private:
  EventLoop loop_;
  HeadlessWindowManager windows_;
  std::mt19937 random_;
  struct TimeFormat;
  std::unique_ptr<TimeFormat> time_format_;
  std::function<void(std::string_view)> sink_;
  std::unique_ptr<SignalWatch> signals_;
  IniOverlay overlay_;
  bool quit_ = false;
};

// The process-wide instance, made on first use and never destroyed (components may still be
// destroyed late in the process's exit).
PosixPlatform& instance();

}  // namespace platform::posix
