// The host program's system side on Windows: LoadLibraryA, the standard GetMessage loop that
// also carries the plug-in's window messages (as the messenger's own loop does), the console's
// stop requests, %APPDATA% and a top-level window for the preferences page.
#include "platform/host_support.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/win32/host_console.h"

namespace platform::host {
namespace {

// Posted to the stop window from the console handler's thread.
constexpr UINT kStopMessage = WM_APP + 1;
const char kStopWindowClass[] = "GatelinkHostStop";
const char kHostWindowClass[] = "GatelinkHostWindow";

// The loop of this process, on its thread; the console handler only sees the stop window.
MessageLoop* g_loop = nullptr;
std::atomic<HWND> g_stop_window{nullptr};
// Set when the loop's program has finished; made once and kept for the process's life, so the
// console handler's thread never waits on a closed handle.
HANDLE finished_event() {
  static const HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return event;
}

std::string system_message(DWORD code) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n && text ? std::string(text, n) : std::string("error");
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' '))
    message.pop_back();
  return message + " (" + std::to_string(code) + ")";
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

HINSTANCE program_instance() { return ::GetModuleHandleA(nullptr); }

BOOL WINAPI console_handler(DWORD kind) { return on_console_event(kind) ? TRUE : FALSE; }

// A window and not a thread message: whoever dispatches this thread's messages in between (the
// plug-in processing its pending messages while it waits) delivers it here, where a thread
// message would be dropped.
LRESULT CALLBACK stop_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kStopMessage) {
    if (g_loop) g_loop->request_stop();
    return 0;
  }
  return ::DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK host_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == WM_CLOSE) {
    // The window stays until the plug-in has taken its page out and been unloaded.
    if (auto* loop = reinterpret_cast<MessageLoop*>(::GetWindowLongPtrA(window, GWLP_USERDATA)))
      loop->request_stop();
    return 0;
  }
  return ::DefWindowProcA(window, message, wparam, lparam);
}

void register_class(const char* name, WNDPROC proc, HBRUSH background) {
  WNDCLASSEXA wc{};
  if (::GetClassInfoExA(program_instance(), name, &wc)) return;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = program_instance();
  wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  if (!::RegisterClassExA(&wc))
    throw std::runtime_error(std::string("cannot register ") + name + ": " +
                             system_message(::GetLastError()));
}

}  // namespace

int on_console_event(unsigned long kind) {
  if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT && kind != CTRL_CLOSE_EVENT) return 0;
  const HWND window = g_stop_window.load();
  if (!window || !::PostMessageA(window, kStopMessage, kind, 0)) return 0;
  if (kind == CTRL_CLOSE_EVENT) ::WaitForSingleObject(finished_event(), kConsoleCloseWaitMs);
  return 1;
}

// --- the library ---

Library::Library(const std::string& path) : path_(path) {
  handle_ = ::LoadLibraryA(path.c_str());
  if (!handle_)
    throw std::runtime_error("cannot load the plug-in: " + path + ": " +
                             system_message(::GetLastError()));
}

Library::~Library() {
  if (handle_) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

void* Library::symbol(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool Library::unload() {
  if (!handle_) return false;
  // The module's base address lies inside its image: once it is unmapped, no module holds it.
  const auto base = static_cast<const char*>(handle_);
  ::FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
  HMODULE still = nullptr;
  return ::GetModuleHandleExA(
             GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
             base, &still) != 0;
}

// --- the loop ---

struct MessageLoop::Impl {
  HWND stop_window = nullptr;
  std::vector<HWND> dialogs;

  void dispatch(MSG& msg) {
    for (HWND dialog : dialogs)
      if (::IsWindow(dialog) && ::IsDialogMessageA(dialog, &msg)) return;
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
};

MessageLoop::MessageLoop() : impl_(std::make_unique<Impl>()) {
  if (g_loop) throw std::logic_error("one message loop at a time");
  register_class(kStopWindowClass, stop_window_proc, nullptr);
  impl_->stop_window = ::CreateWindowExA(0, kStopWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                         nullptr, program_instance(), nullptr);
  if (!impl_->stop_window)
    throw std::runtime_error("cannot create the stop window: " + system_message(::GetLastError()));
  ::ResetEvent(finished_event());
  g_loop = this;
  g_stop_window.store(impl_->stop_window);
  ::SetConsoleCtrlHandler(console_handler, TRUE);
}

MessageLoop::~MessageLoop() {
  g_stop_window.store(nullptr);
  ::SetEvent(finished_event());
  ::SetConsoleCtrlHandler(console_handler, FALSE);
  ::DestroyWindow(impl_->stop_window);
  g_loop = nullptr;
  // A quit this loop posted and never took would end the next loop of the thread at once.
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

void MessageLoop::run() {
  if (stop_requested_) return;
  MSG msg;
  for (;;) {
    const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;  // WM_QUIT, or a broken queue
    impl_->dispatch(msg);
  }
  stop_requested_ = true;
}

void MessageLoop::run_for(std::uint32_t ms) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    MSG msg;
    while (!stop_requested_ && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        stop_requested_ = true;
        break;
      }
      impl_->dispatch(msg);
    }
    const DWORD passed = ::GetTickCount() - start;
    if (stop_requested_ || passed >= ms) return;
    ::MsgWaitForMultipleObjectsEx(0, nullptr, ms - passed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

void MessageLoop::request_stop() {
  if (stop_requested_) return;
  note_stop();
  ::PostQuitMessage(0);
}

void MessageLoop::add_dialog(WindowHandle window) {
  const HWND hwnd = reinterpret_cast<HWND>(window);
  for (HWND known : impl_->dialogs)
    if (known == hwnd) return;
  impl_->dialogs.push_back(hwnd);
}

void MessageLoop::remove_dialog(WindowHandle window) {
  const HWND hwnd = reinterpret_cast<HWND>(window);
  std::erase(impl_->dialogs, hwnd);
}

// --- the window for the preferences page ---

HostWindow::HostWindow(MessageLoop& loop, const std::string& title, int client_width,
                       int client_height) {
  register_class(kHostWindowClass, host_window_proc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  const DWORD ex_style = WS_EX_CONTROLPARENT;
  RECT rect{0, 0, client_width, client_height};
  ::AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  const HWND window = ::CreateWindowExA(
      ex_style, kHostWindowClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
      rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, program_instance(), &loop);
  if (!window)
    throw std::runtime_error("cannot create the window: " + system_message(::GetLastError()));
  handle_ = reinterpret_cast<WindowHandle>(window);
  ::ShowWindow(window, SW_SHOW);
  ::UpdateWindow(window);
}

HostWindow::~HostWindow() {
  if (handle_) ::DestroyWindow(reinterpret_cast<HWND>(handle_));
}

// --- directories ---

std::string program_directory() {
  std::vector<char> buf(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return ".";
    if (n < buf.size()) {
      const std::string exe(buf.data(), n);
      const auto slash = exe.find_last_of("\\/");
      return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    }
    buf.resize(buf.size() * 2);
  }
}

namespace {

std::string environment(const char* name) {
  const DWORD n = ::GetEnvironmentVariableA(name, nullptr, 0);
  if (n == 0) return {};
  std::string value(n, '\0');
  const DWORD got = ::GetEnvironmentVariableA(name, value.data(), n);
  value.resize(got < n ? got : 0);
  return value;
}

}  // namespace

std::string default_settings_dir() {
  std::string base = environment("APPDATA");
  if (base.empty()) base = program_directory();
  return with_separator(base) + "Gatelink\\";
}

std::string plugin_file_name() { return "gatelink.dll"; }

std::string with_separator(std::string dir) {
  if (dir.empty() || !is_separator(dir.back())) dir += '\\';
  return dir;
}

void make_directories(const std::string& dir) {
  // What cannot be created: a drive ("C:"), the root, and a share's "\\server\share".
  std::size_t skip = 0;
  if (dir.size() >= 2 && is_separator(dir[0]) && is_separator(dir[1])) {
    const std::size_t server_end = dir.find_first_of("\\/", 2);
    skip = server_end == std::string::npos ? dir.size() : dir.find_first_of("\\/", server_end + 1);
    if (skip == std::string::npos) skip = dir.size();
  } else if (dir.size() >= 2 && dir[1] == ':') {
    skip = 2;
  }
  std::size_t at = skip;
  while (at < dir.size()) {
    std::size_t end = dir.find_first_of("\\/", at + 1);
    if (end == std::string::npos) end = dir.size();
    const std::string path = dir.substr(0, end);
    at = end;
    if (path.size() <= skip || is_separator(path.back())) continue;
    if (!::CreateDirectoryA(path.c_str(), nullptr)) {
      const DWORD err = ::GetLastError();
      if (err != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("cannot create " + path + ": " + system_message(err));
    }
  }
  const DWORD attributes = ::GetFileAttributesA(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    throw std::runtime_error(dir + " is not a directory");
}

}  // namespace platform::host
