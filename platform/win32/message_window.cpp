#include "platform/win32/message_window.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/win32/name_lookup.h"
#include "platform/win32/win32_stream.h"

namespace platform::win32 {
namespace {

// Our own messages. Socket registrations take their numbers from the rest of the WM_APP range
// in turn, so that a number comes back only after some twelve thousand other registrations.
constexpr UINT kKick = WM_APP + 1;
constexpr UINT kLookupDone = WM_APP + 2;
constexpr UINT kPeerNameDone = WM_APP + 3;
constexpr UINT kFirstSocketKey = WM_APP + 0x10;
constexpr UINT kLastSocketKey = 0xBFFF;

// A flood of messages (a host window repainting, a fast peer) must not keep one round of
// processing forever: the rest waits for the next round, which the caller's wait starts at
// once because the queue is not empty.
constexpr int kMessagesPerRound = 1024;

constexpr const char* kClassName = "GatelinkMessageWindow";
// Platforms of this module that hold the window class; the last one unregisters it.
int class_users = 0;

HMODULE this_module() {
  HMODULE module = nullptr;
  ::GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&this_module), &module);
  return module;
}

}  // namespace

namespace {
std::int64_t performance_count() {
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  return now.QuadPart;
}
}  // namespace

MessageWindow::MessageWindow(Platform& platform)
    : platform_(platform), next_socket_key_(kFirstSocketKey) {
  LARGE_INTEGER frequency{};
  ::QueryPerformanceFrequency(&frequency);
  counts_per_ms_ = std::max<std::int64_t>(1, frequency.QuadPart / 1000);
}

MessageWindow::~MessageWindow() {
  {
    std::vector<std::shared_ptr<void>> dead;
    dead.swap(graveyard_);
  }
  // WinSock is asked to give up what is outstanding, but a cancel that reports success is no
  // promise that it stops writing into the buffer: leave the buffers to it. An answer posted
  // all the same finds no window and is lost.
  for (auto& entry : lookups_) {
    ::WSACancelAsyncRequest(entry.first);
    (void)entry.second.buffer.release();
  }
  lookups_.clear();
  if (hwnd_) {
    ::SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    // Only the thread that made a window may destroy it; at process exit another thread may
    // run this, and the system takes the window down with the process.
    if (::GetWindowThreadProcessId(hwnd_, nullptr) == ::GetCurrentThreadId())
      ::DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }
  if (class_held_ && --class_users == 0) ::UnregisterClassA(kClassName, this_module());
  class_held_ = false;
  put_back_quit();
}

HWND MessageWindow::hwnd() {
  if (hwnd_) return hwnd_;
  const HMODULE module = this_module();
  if (!class_held_) {
    if (class_users == 0) {
      WNDCLASSEXA wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &MessageWindow::window_proc;
      wc.hInstance = module;
      wc.lpszClassName = kClassName;
      if (!::RegisterClassExA(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    }
    ++class_users;
    class_held_ = true;
  }
  hwnd_ = ::CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, this);
  return hwnd_;
}

LRESULT CALLBACK MessageWindow::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<MessageWindow*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self) {
    // Handlers are guarded one by one; this catches what the plumbing itself might throw
    // (out of memory), since nothing may unwind into the system's dispatch.
    bool handled = false;
    self->platform().guarded([&] { handled = self->handle(message, wparam, lparam); });
    if (handled) return 0;
  }
  return ::DefWindowProcA(hwnd, message, wparam, lparam);
}

bool MessageWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER) {
    deliver_timer(wparam);
    return true;
  }
  if (message == kKick) {
    deliver_pending();
    return true;
  }
  if (message == kLookupDone) {
    deliver_lookup(wparam, lparam);
    return true;
  }
  if (message == kPeerNameDone) {
    deliver_peer_name(wparam, lparam);
    return true;
  }
  if (message >= kFirstSocketKey && message <= kLastSocketKey) {
    deliver_socket(message, wparam, lparam);
    return true;
  }
  return false;
}

MessageWindow::Frame::~Frame() {
  if (window_.depth_ == 1) window_.flush_held();
  if (--window_.depth_ != 0) return;
  {
    // Destructors here run no handlers; swap first all the same, so nothing can add to the
    // list being cleared.
    std::vector<std::shared_ptr<void>> dead;
    dead.swap(window_.graveyard_);
  }
  window_.put_back_quit();
}

void MessageWindow::put_back_quit() {
  if (!quit_held_) return;
  quit_held_ = false;
  quit_put_back_ = true;
  ::PostQuitMessage(static_cast<int>(quit_code_));
}

void MessageWindow::deliver_socket(UINT key, WPARAM wparam, LPARAM lparam) {
  const auto it = sockets_.find(key);
  if (it == sockets_.end() || it->second.socket != static_cast<SOCKET>(wparam)) return;
  SocketClient* client = it->second.client;
  Frame frame(*this);
  client->on_socket_event(WSAGETSELECTEVENT(lparam), WSAGETSELECTERROR(lparam));
}

void MessageWindow::deliver_lookup(WPARAM wparam, LPARAM lparam) {
  const auto it = lookups_.find(reinterpret_cast<HANDLE>(wparam));
  if (it == lookups_.end()) return;
  LookupEntry entry = std::move(it->second);
  lookups_.erase(it);
  if (!entry.client) return;
  const int error = WSAGETASYNCERROR(lparam);
  Frame frame(*this);
  entry.client->on_lookup_done(
      error, error == 0 ? reinterpret_cast<const hostent*>(entry.buffer.get()) : nullptr);
}

// A peer name's client only keeps the name: no handler of the program runs, so this needs no
// frame and may run inside the wait of wait_for_peer_name().
void MessageWindow::deliver_peer_name(WPARAM wparam, LPARAM lparam) {
  const auto it = lookups_.find(reinterpret_cast<HANDLE>(wparam));
  if (it == lookups_.end()) return;
  LookupEntry entry = std::move(it->second);
  lookups_.erase(it);
  if (!entry.client) return;
  const int error = WSAGETASYNCERROR(lparam);
  entry.client->on_lookup_done(
      error, error == 0 ? reinterpret_cast<const hostent*>(entry.buffer.get()) : nullptr);
}

void MessageWindow::deliver_timer(WPARAM wparam) {
  const auto it = timers_.find(static_cast<UINT_PTR>(wparam));
  if (it == timers_.end()) return;
  TimerClient* client = it->second;
  Frame frame(*this);
  client->on_timer_due();
}

void MessageWindow::deliver_pending() {
  kick_posted_ = false;
  Frame frame(*this);
  std::vector<PendingId> ready;
  for (const auto& [id, client] : pending_)
    if (client->has_pending()) ready.push_back(id);
  for (const PendingId id : ready) {
    const auto it = pending_.find(id);
    if (it != pending_.end() && it->second->has_pending()) it->second->run_pending();
  }
}

bool MessageWindow::hold_flush(Stream& stream) { return held_.hold(stream, depth_ > 0); }

void MessageWindow::forget_flush(Stream& stream) { held_.forget(stream); }

void MessageWindow::flush_held() { held_.flush(); }

bool MessageWindow::peek_due() const {
  return waited_ || performance_count() - last_peek_ >= kNestedPeekIntervalMs * counts_per_ms_;
}

void MessageWindow::process_messages() {
  const bool nested = depth_ > 0;
  Frame frame(*this);
  if (nested && !peek_due()) return;
  flush_held();
  last_peek_ = performance_count();
  waited_ = false;
  MSG msg;
  for (int n = 0; n < kMessagesPerRound && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
    if (msg.message == WM_QUIT) {
      // The host's loop must still see it: held until we are out of every handler of ours,
      // then posted again (putting it back at once would wake every wait at once).
      quit_held_ = true;
      quit_code_ = msg.wParam;
      continue;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

void MessageWindow::wait_for_message(std::uint32_t timeout_ms) {
  flush_held();
  waited_ = true;
  DWORD wake = QS_ALLINPUT;
  if (quit_put_back_) {
    // A quit we put back stays in the queue until the host's loop takes it, and it counts as
    // a posted message: waking for posted messages now would end every wait at once. Other
    // input and timers still end it; posted messages are seen when the wait times out.
    MSG msg;
    if (::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
      wake &= ~static_cast<DWORD>(QS_POSTMESSAGE);
    else
      quit_put_back_ = false;
  }
  ::MsgWaitForMultipleObjectsEx(0, nullptr, timeout_ms, wake, MWMO_INPUTAVAILABLE);
}

UINT MessageWindow::watch_socket(SOCKET s, SocketClient& client, long events) {
  const HWND window = hwnd();
  if (!window) {
    ::WSASetLastError(WSAENOBUFS);
    return 0;
  }
  UINT key = 0;
  for (UINT tries = 0; tries <= kLastSocketKey - kFirstSocketKey; ++tries) {
    const UINT candidate = next_socket_key_;
    next_socket_key_ = candidate == kLastSocketKey ? kFirstSocketKey : candidate + 1;
    if (sockets_.count(candidate) == 0) {
      key = candidate;
      break;
    }
  }
  if (key == 0) {
    ::WSASetLastError(WSAEMFILE);
    return 0;
  }
  if (::WSAAsyncSelect(s, window, key, events) == SOCKET_ERROR) return 0;
  sockets_[key] = SocketEntry{s, &client};
  return key;
}

void MessageWindow::unwatch_socket(UINT key) { sockets_.erase(key); }

HANDLE MessageWindow::start_lookup(const std::string& host, LookupClient& client) {
  const HWND window = hwnd();
  if (!window) {
    ::WSASetLastError(WSAENOBUFS);
    return nullptr;
  }
  auto buffer = std::make_unique<char[]>(MAXGETHOSTSTRUCT);
  const HANDLE task =
      ::WSAAsyncGetHostByName(window, kLookupDone, host.c_str(), buffer.get(), MAXGETHOSTSTRUCT);
  if (!task) return nullptr;
  lookups_[task] = LookupEntry{&client, std::move(buffer)};
  return task;
}

HANDLE MessageWindow::start_peer_name_lookup(const in_addr& address, LookupClient& client) {
  const HWND window = hwnd();
  if (!window) {
    ::WSASetLastError(WSAENOBUFS);
    return nullptr;
  }
  auto buffer = std::make_unique<char[]>(MAXGETHOSTSTRUCT);
  const HANDLE task =
      ::WSAAsyncGetHostByAddr(window, kPeerNameDone, reinterpret_cast<const char*>(&address),
                              sizeof address, AF_INET, buffer.get(), MAXGETHOSTSTRUCT);
  if (!task) return nullptr;
  lookups_[task] = LookupEntry{&client, std::move(buffer)};
  return task;
}

void MessageWindow::wait_for_peer_name(HANDLE task, std::uint32_t ms) {
  if (!hwnd_) return;
  auto pending = [&] {
    const auto it = lookups_.find(task);
    return it != lookups_.end() && it->second.client;
  };
  const std::int64_t deadline =
      performance_count() + static_cast<std::int64_t>(ms) * counts_per_ms_;
  MSG msg;
  while (pending()) {
    if (::PeekMessageA(&msg, hwnd_, kPeerNameDone, kPeerNameDone, PM_REMOVE)) {
      deliver_peer_name(msg.wParam, msg.lParam);
      continue;
    }
    const std::int64_t left = deadline - performance_count();
    if (left <= 0) return;
    // Without MWMO_INPUTAVAILABLE only a message posted after the look above ends the wait,
    // so what else is queued does not make this spin; each one posted meanwhile costs a look.
    ::MsgWaitForMultipleObjectsEx(0, nullptr,
                                  static_cast<DWORD>((left + counts_per_ms_ - 1) / counts_per_ms_),
                                  QS_POSTMESSAGE, 0);
  }
}

// Not cancelled: a cancel that reports success is no promise that WinSock stops writing into
// the buffer, so the entry waits for the answer and drops it then.
void MessageWindow::forget_lookup(HANDLE task) {
  const auto it = lookups_.find(task);
  if (it != lookups_.end()) it->second.client = nullptr;
}

// The buffer stays with the entry all the same, for the reason above; a lookup given up in
// time spares the name server and WinSock's worker.
void MessageWindow::cancel_lookup(HANDLE task) {
  const auto it = lookups_.find(task);
  if (it == lookups_.end()) return;
  it->second.client = nullptr;
  ::WSACancelAsyncRequest(task);
}

UINT_PTR MessageWindow::arm_timer(TimerClient& client, std::uint32_t ms) {
  const HWND window = hwnd();
  if (!window) return 0;
  const UINT_PTR id = next_timer_id_;
  next_timer_id_ = id + 1 == 0 ? 1 : id + 1;
  const UINT period = ms == 0                   ? 1
                      : ms > USER_TIMER_MAXIMUM ? USER_TIMER_MAXIMUM
                                                : static_cast<UINT>(ms);
  if (!::SetTimer(window, id, period, nullptr)) return 0;
  timers_[id] = &client;
  return id;
}

void MessageWindow::disarm_timer(UINT_PTR id) {
  if (timers_.erase(id) != 0 && hwnd_) ::KillTimer(hwnd_, id);
}

MessageWindow::PendingId MessageWindow::add_pending(PendingClient& client) {
  const PendingId id = next_pending_id_++;
  pending_[id] = &client;
  return id;
}

void MessageWindow::remove_pending(PendingId id) { pending_.erase(id); }

void MessageWindow::kick() {
  if (kick_posted_) return;
  const HWND window = hwnd();
  if (window && ::PostMessageA(window, kKick, 0, 0)) kick_posted_ = true;
}

void MessageWindow::release_later(std::shared_ptr<void> object) {
  graveyard_.push_back(std::move(object));
  // Outside every handler of ours nothing clears the list until our next message: make one.
  if (depth_ == 0) kick();
}

}  // namespace platform::win32
