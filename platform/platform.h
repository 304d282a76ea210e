#pragma once
// Everything the gateway takes from the operating system, in parts a backend implements: the
// thread's message loop with time, randomness, timers and sockets (here); the INI store; name
// lookup; and the preference page's windows and controls (platform/page_ui.h).
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/guard.h"
#include "platform/gui.h"
#include "platform/ini_store.h"
#include "platform/name_lookup.h"
#include "platform/page_ui.h"
#include "platform/socket_errors.h"
#include "platform/sockets.h"
#include "platform/timer.h"

namespace platform {

constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

class Platform {
 public:
  virtual ~Platform() = default;

  // --- the user-interface thread's message loop ---
  // Runs the handler of every message pending now (socket events, due timers) and returns.
  // Handlers run only in here, never on their own. Called from inside a handler (a read loop
  // that lets messages run at every line), a backend may skip asking the system and go by
  // what it already knows, for a millisecond at most and never after the thread has waited:
  // a pump point then costs no system call. Sends made while handlers run may be held for one
  // write until the thread asks the system, waits, or leaves its outermost handler.
  virtual void process_messages() = 0;
  // Blocks until a message is pending or `timeout_ms` has passed, whichever is first; runs
  // nothing. kWaitForever waits without a deadline.
  virtual void wait_for_message(std::uint32_t timeout_ms) = 0;

  // --- stopping ---
  // The host is stopping or unloading the plug-in. From the request on, every pumped wait
  // ends at once and the read loops take nothing more from their buffers: a handler that sits
  // in a wait unwinds promptly, and what it had still to handle is dropped, as at any unload.
  // clear_stop() when the plug-in is started again. Asked for by a handler on the loop's
  // thread, so no wait is under way to be woken; wait_for_message itself is unaffected, so
  // that a loop of the host's on the same platform still sleeps.
  void request_stop() {
    stopping_ = true;
    ++stop_requests_;
  }
  void clear_stop() { stopping_ = false; }
  bool stopping() const { return stopping_; }
  // How many stops were asked for so far: work queued before one is dropped with it.
  std::uint64_t stop_requests() const { return stop_requests_; }

  // --- time and randomness ---
  // Milliseconds since some start, as an unsigned 32-bit count that wraps.
  virtual std::uint32_t tick_count() = 0;
  // The local time of day in the user's long time format.
  virtual std::string local_time_text() = 0;
  // The wall clock: milliseconds since 1970-01-01 00:00:00 UTC.
  virtual std::int64_t utc_now_ms() = 0;
  // A pseudo-random integer from lo to hi inclusive, from a generator seeded from the clock.
  virtual int random_int(int lo, int hi) = 0;

  // --- components (the caller owns them) ---
  virtual std::unique_ptr<Timer> create_timer() = 0;
  virtual std::unique_ptr<ClientSocket> create_client_socket() = 0;
  virtual std::unique_ptr<ListenSocket> create_listen_socket() = 0;
  // The named bitmap resource of the plug-in's module. `embedded` is the BMP file image the
  // build carries for it, which is what a backend without a resource section reads. nullptr
  // when the bitmap cannot be loaded.
  virtual std::unique_ptr<Bitmap> load_bitmap(const std::string& /*name*/,
                                              std::span<const std::uint8_t> embedded) {
    return bitmap_from_bmp(embedded);
  }

  // --- the other parts ---
  virtual IniStore& ini() = 0;
  virtual NameLookup& names() = 0;
  // The page's windows and controls. A backend without a screen makes them on this first
  // call: a run that never shows a page never asks.
  virtual PageUi& page_ui() = 0;
  // The page that was made from page_ui() is gone (hidden or removed by the host): a backend
  // without a screen lets its windows and controls go with it, to be made anew on the next
  // page_ui(). Nothing made from them may be left.
  virtual void release_page_ui() {}
  // How the backend's socket and lookup error codes read (platform/socket_errors.h).
  virtual const ErrorTerms& error_terms() const { return winsock_terms(); }

  // --- what a program that runs the plug-in may log ---
  // The gateway tells what its readers took and what it sent, as it understood them, so
  // that no log reads the sockets' bytes a second way. Secrets are shown as *** by the code
  // that knows them to be secrets. A backend keeps nothing: it hands each on to whoever
  // listens (the standalone program's log on posix), or drops it.
  // Whether anybody listens; when not, a caller need not build what it would tell.
  virtual bool traffic_watched() const { return false; }
  // A line as the dispatcher took it from the client (CR, LF and NUL gone), or one sent to it.
  virtual void watch_irc_line(const ServerConnection& /*connection*/, bool /*from_client*/,
                              std::string_view /*line*/) {}
  // What the accept rules made of a new connection: why it is refused, or what is worth
  // knowing of one that is kept.
  virtual void watch_irc_verdict(const ServerConnection& /*connection*/, bool /*refused*/,
                                 std::string_view /*why*/) {}
  // A FLAP frame as toc/ cut it from the server's bytes or built it; type 0 is the FLAPON
  // greeting, which is no frame. `data` is the frame's data (a DATA frame's text without
  // its NUL, a SIGNON frame's screen name).
  virtual void watch_toc_frame(bool /*from_server*/, int /*type*/, int /*seq*/,
                               std::string_view /*data*/) {}
  // A sign-on begins under this screen name, as the user wrote it.
  virtual void watch_signing_on(std::string_view /*screen_name*/) {}

  // --- the one boundary ---
  // Where a handler's escaping exception ends up (stderr on posix).
  virtual void report_error(std::string_view message) = 0;

  // Runs a handler so that no exception leaves it: what escapes is reported. Every handler
  // call a backend makes goes through here.
  template <class F>
  void guarded(F&& handler) noexcept {
    guard([this](std::string_view message) { report_error(message); }, handler);
  }
  // Reports from a place nothing may leave; what the report itself throws is dropped.
  void report_quietly(std::string_view message) noexcept {
    guard([](std::string_view) {}, [&] { report_error(message); });
  }

 private:
  bool stopping_ = false;
  std::uint64_t stop_requests_ = 0;
};

}  // namespace platform
