#pragma once
// The posix backend: the thread's message loop on poll(2), real timers and real sockets; its
// parts: INI files on disk, the system's resolver, and the headless page made on first demand. One instance serves the whole process (the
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

#include "platform/platform.h"
#include "platform/posix/event_loop.h"
#include "platform/posix/ini_file.h"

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

  IniStore& ini() override { return ini_; }
  NameLookup& names() override { return names_; }
  PageUi& page_ui() override;
  void release_page_ui() override { ui_.reset(); }
  const ErrorTerms& error_terms() const override;
  // Whether anything asked for the page's windows and controls yet.
  bool has_page_ui() const { return ui_ != nullptr; }

  // To stderr, one line each, unless a sink is set.
  void report_error(std::string_view message) override;

  // Handed to the traffic watch, when one is set.
  bool traffic_watched() const override;
  void watch_irc_line(const ServerConnection& connection, bool from_client,
                      std::string_view line) override;
  void watch_irc_verdict(const ServerConnection& connection, bool refused,
                         std::string_view why) override;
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

  // What a program running the plug-in puts over its settings file (platform/posix/ini_file.h).
  using IniOverlay = posix::IniOverlay;
  void set_ini_overlay(IniOverlay overlay) { ini_.set_overlay(std::move(overlay)); }

 private:
  // The resolver the client sockets use, asked directly.
  class Names final : public NameLookup {
   public:
    explicit Names(EventLoop& loop) : loop_(loop) {}
    std::string reverse_lookup(const std::string& address) override;

   private:
    EventLoop& loop_;
  };

  EventLoop loop_;
  IniFiles ini_;
  Names names_{loop_};
  std::unique_ptr<HeadlessPageUi> ui_;
  std::mt19937 random_;
  struct TimeFormat;
  std::unique_ptr<TimeFormat> time_format_;
  std::function<void(std::string_view)> sink_;
  std::unique_ptr<SignalWatch> signals_;
  bool quit_ = false;
};

// The process-wide instance, made on first use and never destroyed (components may still be
// destroyed late in the process's exit).
PosixPlatform& instance();

}  // namespace platform::posix
