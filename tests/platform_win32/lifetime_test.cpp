// The message window lives exactly as long as its platform: made when first needed, gone
// with its timers and its window class when the platform goes, and inside the DLL gone when
// the host unloads the module, before its code is.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win32_fixture.h"

namespace {

using platform::win32::Win32Platform;

std::string class_of(HWND hwnd) {
  char name[256] = {};
  const int n = ::GetClassNameA(hwnd, name, sizeof name);
  return std::string(name, n > 0 ? static_cast<std::size_t>(n) : 0);
}

bool class_registered(const std::string& name, HINSTANCE module) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  return ::GetClassInfoExA(module, name.c_str(), &wc) != 0;
}

// Processes the thread's messages as a host's loop does, for about `ms` milliseconds.
void host_loop_for(int ms) {
  const DWORD until = ::GetTickCount() + static_cast<DWORD>(ms);
  while (static_cast<LONG>(until - ::GetTickCount()) > 0) {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

int fired_within(Win32Platform& platform, int& counter, int ms) {
  const double until = win32_test::wall_ms() + ms;
  while (counter == 0 && win32_test::wall_ms() < until) {
    platform.wait_for_message(20);
    platform.process_messages();
  }
  return counter;
}

std::string beside_this_program(const char* file) {
  char path[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, n);
  const auto slash = dir.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : dir.substr(0, slash + 1)) + file;
}

// This process's message-only windows of the module. Other programs that load the same DLL at
// the same address (test programs running side by side) have windows of their own in the list.
// A walk of the message-only windows ends early when the window it stands on is destroyed
// meanwhile, which other programs' windows are while tests run side by side: an empty answer
// is asked again a few times before it counts.
std::vector<HWND> message_windows_of(HMODULE module) {
  std::vector<HWND> found;
  for (int attempt = 0; attempt < 20 && found.empty(); ++attempt) {
    if (attempt > 0) ::Sleep(10);
    for (HWND w = ::FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
         w = ::FindWindowExA(HWND_MESSAGE, w, nullptr, nullptr)) {
      DWORD process = 0;
      ::GetWindowThreadProcessId(w, &process);
      if (process == ::GetCurrentProcessId() &&
          reinterpret_cast<HMODULE>(::GetWindowLongPtrA(w, GWLP_HINSTANCE)) == module)
        found.push_back(w);
    }
  }
  return found;
}

TEST(MessageWindow, MadeWhenFirstNeededAndGoneWithThePlatform) {
  const HINSTANCE module = ::GetModuleHandleA(nullptr);
  HWND window = nullptr;
  std::string name;
  {
    Win32Platform platform;
    EXPECT_EQ(platform.message_window(), nullptr) << "nothing is made before it is needed";
    auto timer = platform.create_timer();
    EXPECT_EQ(platform.message_window(), nullptr) << "a stopped timer needs no window";
    int ticks = 0;
    timer->on_timer = [&] { ++ticks; };
    timer->set_interval(10);
    timer->set_enabled(true);
    window = platform.message_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(::IsWindow(window));
    const std::vector<HWND> message_only = message_windows_of(module);
    EXPECT_NE(std::find(message_only.begin(), message_only.end(), window), message_only.end())
        << "a message-only window, out of the host's sight";
    name = class_of(window);
    EXPECT_TRUE(class_registered(name, module));
    EXPECT_EQ(fired_within(platform, ticks, 2000), 1);
    ::Sleep(30);  // another tick falls due, not taken
  }
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_FALSE(class_registered(name, module));
  MSG msg;
  EXPECT_FALSE(::PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
      << "its timers went with it";
}

// Platforms side by side share the window class: the first to go leaves it to the other, and
// one made after both works again.
TEST(MessageWindow, PlatformsSideBySideShareTheClass) {
  auto first = std::make_unique<Win32Platform>();
  auto second = std::make_unique<Win32Platform>();
  int first_ticks = 0, second_ticks = 0, third_ticks = 0;
  auto first_timer = first->create_timer();
  auto second_timer = second->create_timer();
  first_timer->on_timer = [&] { ++first_ticks; };
  second_timer->on_timer = [&] { ++second_ticks; };
  for (auto* t : {first_timer.get(), second_timer.get()}) {
    t->set_interval(10);
    t->set_enabled(true);
  }
  EXPECT_NE(first->message_window(), second->message_window());
  first_timer.reset();
  first.reset();
  EXPECT_EQ(fired_within(*second, second_ticks, 2000), 1);
  EXPECT_EQ(first_ticks, 0);
  second_timer.reset();
  second.reset();

  Win32Platform third;
  auto timer = third.create_timer();
  timer->on_timer = [&] { ++third_ticks; };
  timer->set_interval(10);
  timer->set_enabled(true);
  EXPECT_EQ(fired_within(third, third_ticks, 2000), 1);
}

// The product as a host loads it: its start-up arms a timer on the DLL's own message window;
// unloading takes the window and the timer away with the module, so the host's loop never
// calls into code that is gone.
TEST(MessageWindow, TheDllsWindowGoesWhenTheHostUnloadsIt) {
  const HMODULE dll = ::LoadLibraryA(beside_this_program("gatelink.dll").c_str());
  ASSERT_NE(dll, nullptr) << "error " << ::GetLastError();
  host_loop_for(50);
  const std::vector<HWND> windows = message_windows_of(dll);
  ASSERT_EQ(windows.size(), 1u) << "one message window of the module";
  const std::string name = class_of(windows[0]);
  EXPECT_TRUE(class_registered(name, dll));

  ASSERT_TRUE(::FreeLibrary(dll));
  EXPECT_EQ(::GetModuleHandleA("gatelink.dll"), nullptr) << "the module really went";
  EXPECT_FALSE(::IsWindow(windows[0]));
  // A timer or window left behind would be dispatched into unloaded code here.
  host_loop_for(100);
  SUCCEED();
}

}  // namespace
