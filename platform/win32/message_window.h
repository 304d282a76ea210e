#pragma once
// The win32 backend's message plumbing: one hidden message-only window per platform receives
// every socket, name-lookup and timer message of that platform and hands each to the object it
// belongs to. The same window procedure runs whether the host's own message loop dispatches
// the message or a pumped wait of ours does, so nothing here depends on who is pumping.
//
// Stale messages are the rule on Windows, not the exception: closesocket() and KillTimer() do
// not take back what is already queued, and handles are reused. So every registration gets a
// key that is never reused while anything of it can still be queued: a socket registration
// its own message number (checked together with the SOCKET in wParam), a timer a fresh id each
// time it is armed, a lookup its task handle. A message whose key is not live is dropped.
//
// Every lookup runs inside WinSock and ends as a message here, never as code of ours on
// another thread: the host may unload the DLL at any moment, and nothing of it may run after.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/held_flush.h"
#include "platform/peer_lookup.h"
#include "platform/platform.h"

namespace platform::win32 {

class Stream;

class SocketClient {
 public:
  // One WSAAsyncSelect event (FD_READ, FD_WRITE, FD_CLOSE, FD_CONNECT, FD_ACCEPT) and its
  // error code (0 when none).
  virtual void on_socket_event(long event, int error) = 0;

 protected:
  ~SocketClient() = default;
};

class LookupClient {
 public:
  // `error` is WinSock's code, 0 when `host` holds the answer; `host` lives only for the call.
  virtual void on_lookup_done(int error, const hostent* host) = 0;

 protected:
  ~LookupClient() = default;
};

class TimerClient {
 public:
  virtual void on_timer_due() = 0;

 protected:
  ~TimerClient() = default;
};

// An object that holds events back (a close waiting for a read handler to finish, an open that
// failed at once) and delivers them later. Such an object calls kick() whenever it may have
// become ready; the next message processing then asks every registered holder.
class PendingClient {
 public:
  virtual bool has_pending() const = 0;
  virtual void run_pending() = 0;

 protected:
  ~PendingClient() = default;
};

class MessageWindow {
 public:
  explicit MessageWindow(Platform& platform);
  // Destroys the window (and with it its timers) and unregisters the class when it is the
  // last one of this module. Nothing here waits or calls WSACleanup: this may run under the
  // loader lock when the DLL unloads.
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // The window, made on first use (never during construction, which may run inside DllMain);
  // nullptr when it cannot be made.
  HWND hwnd();
  // The window if it has been made, without making it.
  HWND existing_hwnd() const { return hwnd_; }

  // --- the thread's message loop ---
  // Called from inside one of our handlers, it looks at the queue only when the thread has
  // waited since it last looked or that look is older than kNestedPeekIntervalMs: a read loop
  // that lets messages run at every line then costs no system call per line.
  void process_messages();
  void wait_for_message(std::uint32_t timeout_ms);

  // --- sends held back while our handlers run ---
  // Inside a handler of ours, a stream's sends wait for one write until the thread looks at
  // its queue, waits, or leaves the outermost handler; true when `stream` is now held.
  bool hold_flush(Stream& stream);
  void forget_flush(Stream& stream);
  // Sends what the held connection gathered: before the thread blocks without asking the loop.
  void flush_held();

  // --- sockets ---
  // Asks for `events` of `s` as messages of this window; returns the registration's key, or 0
  // with WSAGetLastError() set. The socket becomes non-blocking.
  UINT watch_socket(SOCKET s, SocketClient& client, long events);
  // Forgets a registration; what is still queued for it is dropped. The caller closes the
  // socket (which ends the asynchronous selection).
  void unwatch_socket(UINT key);

  // --- name lookups ---
  // Starts an asynchronous lookup of `host`; returns its task handle, or nullptr with
  // WSAGetLastError() set.
  HANDLE start_lookup(const std::string& host, LookupClient& client);
  // Starts the asynchronous reverse lookup of `address`, whose answer has a message of its
  // own so that wait_for_peer_name() can take it alone; nullptr with WSAGetLastError() set.
  HANDLE start_peer_name_lookup(const in_addr& address, LookupClient& client);
  // Takes the answers of reverse lookups, and nothing else, from the queue until `task` has
  // had its answer or `ms` have passed: the caller blocks the thread so that no other event
  // can come between, and every other message stays queued in its order. An answer taken here
  // runs its client's on_lookup_done() directly, which for a peer name only keeps the name.
  void wait_for_peer_name(HANDLE task, std::uint32_t ms);
  // The client is gone: its answer, when it comes, is dropped.
  void forget_lookup(HANDLE task);
  // The same, and WinSock is asked to give the lookup up.
  void cancel_lookup(HANDLE task);

  // --- timers ---
  // Arms a periodic timer of `ms` milliseconds (at least 1); returns a fresh id, or 0 when
  // the system refuses.
  UINT_PTR arm_timer(TimerClient& client, std::uint32_t ms);
  void disarm_timer(UINT_PTR id);

  // --- held-back events ---
  using PendingId = std::uint64_t;
  PendingId add_pending(PendingClient& client);
  void remove_pending(PendingId id);
  // Makes the next message processing ask the holders whether they are ready.
  void kick();

  // How the sockets' peers get their names: WinSock's asynchronous reverse lookup, unless a
  // test program puts a resolver of its own here (one that never answers, say), which then
  // runs on worker threads. The DLL never sets one, so no code of it runs on another thread.
  const NameResolver& resolver() const { return resolver_; }
  void set_resolver(NameResolver resolver) { resolver_ = std::move(resolver); }

  // Keeps an object alive until the outermost handler of ours returns: a connection that
  // closed while a handler holds a reference to it.
  void release_later(std::shared_ptr<void> object);

  Platform& platform() { return platform_; }

 private:
  // One dispatch of one of our messages, or one process_messages(): when the outermost ends,
  // what was kept for the handlers goes, and a quit message taken meanwhile is put back.
  class Frame {
   public:
    explicit Frame(MessageWindow& window) : window_(window) { ++window_.depth_; }
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

   private:
    MessageWindow& window_;
  };

  struct SocketEntry {
    SOCKET socket;
    SocketClient* client;
  };
  struct LookupEntry {
    LookupClient* client;            // nullptr once forgotten
    std::unique_ptr<char[]> buffer;  // written by WinSock until the answer is posted
  };

  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  bool handle(UINT message, WPARAM wparam, LPARAM lparam);
  void deliver_socket(UINT key, WPARAM wparam, LPARAM lparam);
  void deliver_lookup(WPARAM wparam, LPARAM lparam);
  void deliver_peer_name(WPARAM wparam, LPARAM lparam);
  void deliver_timer(WPARAM wparam);
  void deliver_pending();
  void put_back_quit();
  bool peek_due() const;

  Platform& platform_;
  HWND hwnd_ = nullptr;
  bool class_held_ = false;

  std::map<UINT, SocketEntry> sockets_;
  UINT next_socket_key_;
  std::map<HANDLE, LookupEntry> lookups_;
  std::map<UINT_PTR, TimerClient*> timers_;
  UINT_PTR next_timer_id_ = 1;
  std::map<PendingId, PendingClient*> pending_;
  PendingId next_pending_id_ = 1;
  bool kick_posted_ = false;

  int depth_ = 0;
  static constexpr std::int64_t kNestedPeekIntervalMs = 1;
  std::int64_t counts_per_ms_ = 0;
  std::int64_t last_peek_ = 0;  // performance counter
  bool waited_ = true;
  HeldFlush held_;
  NameResolver resolver_;
  std::vector<std::shared_ptr<void>> graveyard_;
  bool quit_held_ = false;  // a quit taken by our processing, not posted again yet
  WPARAM quit_code_ = 0;
  bool quit_put_back_ = false;  // we posted one again; it may still be in the queue
};

}  // namespace platform::win32
