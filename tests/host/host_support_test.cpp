// The host program's system side: loading and unloading a library, the message loop and its
// stop requests, the window for the preferences page, and the directories.
#include "platform/host_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>

#include "platform/win32/host_console.h"
#else
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/posix/posix_platform.h"
#endif

namespace {

namespace fs = std::filesystem;
using platform::host::Library;
using platform::host::MessageLoop;
using namespace std::chrono_literals;

#if defined(_WIN32)
const char kPlugin[] = "host_test_plugin.dll";
const char kPinnedPlugin[] = "host_test_plugin_pinned.dll";
#else
const char kPlugin[] = "host_test_plugin.so";
const char kPinnedPlugin[] = "host_test_plugin_pinned.so";
#endif

std::string beside_this_program(const char* file) {
  return platform::host::with_separator(platform::host::program_directory()) + file;
}

using Version = std::int32_t (*)();
using Main = std::int32_t (*)(const char*, void*);
using OnUnload = void (*)(void (*)(void*), void*);
using Pin = int (*)();

template <class F>
F find(const Library& library, const char* name) {
  return reinterpret_cast<F>(library.symbol(name));
}

TEST(HostLibrary, ExportsAreFoundAndUnloadingRunsTheFinalisation) {
  Library library(beside_this_program(kPlugin));
  ASSERT_NE(library.symbol("plugin_version"), nullptr);
  EXPECT_EQ(find<Version>(library, "plugin_version")(), 1);
  const auto main = find<Main>(library, "plugin_main");
  ASSERT_NE(main, nullptr);
  main("load", nullptr);
  EXPECT_EQ(main("count", nullptr), 1);
  EXPECT_EQ(library.symbol("plugin_mian"), nullptr);

  bool finalised = false;
  find<OnUnload>(library, "test_on_unload")([](void* flag) { *static_cast<bool*>(flag) = true; },
                                            &finalised);
  EXPECT_FALSE(finalised);
  EXPECT_FALSE(library.unload());  // not kept
  EXPECT_TRUE(finalised);
  EXPECT_FALSE(library.unload());
  EXPECT_EQ(library.symbol("plugin_main"), nullptr);
}

TEST(HostLibrary, ALibraryTheSystemKeepsIsReportedAsStillLoaded) {
  Library library(beside_this_program(kPinnedPlugin));
  const auto on_unload = find<OnUnload>(library, "test_on_unload");
  bool finalised = false;
  on_unload([](void* flag) { *static_cast<bool*>(flag) = true; }, &finalised);
  ASSERT_EQ(find<Pin>(library, "test_pin")(), 1);
  EXPECT_TRUE(library.unload());
  EXPECT_FALSE(finalised);
  on_unload(nullptr, nullptr);  // still mapped: the hook must not outlive this test
}

TEST(HostLibrary, AMissingLibraryIsRefusedWithAReason) {
  const std::string path = beside_this_program("no-such-plugin.lib");
  try {
    Library library(path);
    FAIL() << "loaded " << path;
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("cannot load the plug-in: ", 0), 0u) << what;
    EXPECT_NE(what.find("no-such-plugin.lib"), std::string::npos) << what;
  }
}

// --- the loop ---

// The user's stop request as the system delivers it: a signal on posix, the console handler
// on a thread of the system's on Windows.
void stop_from_outside() {
#if defined(_WIN32)
  int handled = 0;
  std::thread([&handled] { handled = platform::host::on_console_event(CTRL_C_EVENT); }).join();
  ASSERT_EQ(handled, 1);
#else
  ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
#endif
}

double cpu_seconds() {
#if defined(_WIN32)
  FILETIME created, exited, kernel, user;
  ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
#else
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
}

TEST(HostMessageLoop, APumpLastsItsTimeAsleep) {
  MessageLoop loop;
  const double cpu_before = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  loop.run_for(400);
  const auto passed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(passed, 390ms);
  EXPECT_LT(passed, 1500ms);
  EXPECT_LT(cpu_seconds() - cpu_before, 0.05);
  EXPECT_FALSE(loop.stop_requested());
}

TEST(HostMessageLoop, AStopFromOutsideCutsAPumpShortAndEndsTheRun) {
  MessageLoop loop;
  stop_from_outside();
  const auto start = std::chrono::steady_clock::now();
  loop.run_for(10000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(loop.stop_requested());
  loop.run();  // returns at once: the stop stays asked for
}

TEST(HostMessageLoop, AStopWhileRunningEndsTheRun) {
  MessageLoop loop;
  std::thread later([] {
    std::this_thread::sleep_for(200ms);
    stop_from_outside();
  });
  const auto start = std::chrono::steady_clock::now();
  loop.run();
  later.join();
  EXPECT_TRUE(loop.stop_requested());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(HostMessageLoop, AStopAskedOnTheLoopsThreadEndsTheRun) {
  MessageLoop loop;
  loop.request_stop();
  loop.run();
  EXPECT_TRUE(loop.stop_requested());
}

// A handler of the library's that waits with the thread's messages running, as the plug-in's
// pauses do: it starts at the loop's next round, asks for the stop from outside at once and
// then waits up to 10 s for the loop's on_stop handler to have run. Returns how long it
// waited, or -1 ms when it never started.
#if defined(_WIN32)
std::function<bool()> g_until;
std::chrono::milliseconds g_waited{-1};

void CALLBACK waiting_handler(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  stop_from_outside();
  const auto start = std::chrono::steady_clock::now();
  bool quit_seen = false;
  while (!g_until() && std::chrono::steady_clock::now() - start < 10s) {
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The loop's quit is the host's: it gets it back once this handler returns.
      if (msg.message == WM_QUIT) {
        quit_seen = true;
        continue;
      }
      ::DispatchMessageA(&msg);
    }
  }
  g_waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (quit_seen) ::PostQuitMessage(0);
}

std::chrono::milliseconds run_with_a_waiting_handler(MessageLoop& loop,
                                                     std::function<bool()> until) {
  g_until = std::move(until);
  g_waited = std::chrono::milliseconds(-1);
  ::SetTimer(nullptr, 0, 1, waiting_handler);
  loop.run();
  return g_waited;
}
#else
std::chrono::milliseconds run_with_a_waiting_handler(MessageLoop& loop,
                                                     std::function<bool()> until) {
  auto& platform = platform::posix::instance();
  std::chrono::milliseconds waited(-1);
  auto timer = platform.create_timer();
  timer->on_timer = [&] {
    timer->set_enabled(false);
    stop_from_outside();
    const auto start = std::chrono::steady_clock::now();
    while (!until() && std::chrono::steady_clock::now() - start < 10s) {
      platform.wait_for_message(100);
      platform.process_messages();
    }
    waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
  };
  timer->set_interval(1);
  timer->set_enabled(true);
  loop.run();
  return waited;
}
#endif

TEST(HostMessageLoop, AStopFromOutsideReachesTheOnStopHandlerInsideAWaitingHandlerOnce) {
  MessageLoop loop;
  int calls = 0;
  loop.on_stop([&calls] { ++calls; });
  // The stop arrives as a message: not from the signal or console handler itself, but once the
  // waiting handler lets messages run.
  int calls_as_the_wait_began = -1;
  const auto waited = run_with_a_waiting_handler(loop, [&] {
    if (calls_as_the_wait_began < 0) calls_as_the_wait_began = calls;
    return calls > 0;
  });
  EXPECT_EQ(calls_as_the_wait_began, 0);
  EXPECT_LT(waited, 2s);
  EXPECT_TRUE(loop.stop_requested());
  loop.request_stop();  // asked again: the handler has run already
  EXPECT_EQ(calls, 1);
}

TEST(HostMessageLoop, WhatEscapesTheOnStopHandlerStaysInTheLoop) {
  MessageLoop loop;
  loop.on_stop([] { throw std::runtime_error("refused"); });
  loop.request_stop();
  loop.run();
  EXPECT_TRUE(loop.stop_requested());
}

// --- the window for the preferences page ---

TEST(HostWindow, HasItsClientAreaAndClosingItAsksForTheStop) {
  MessageLoop loop;
  platform::WindowHandle handle = 0;
  {
    platform::host::HostWindow window(loop, "Gatelink preferences", 404, 422);
    handle = window.handle();
    ASSERT_NE(handle, 0u);
#if defined(_WIN32)
    const HWND hwnd = reinterpret_cast<HWND>(handle);
    char title[64] = {};
    ::GetWindowTextA(hwnd, title, sizeof title);
    EXPECT_STREQ(title, "Gatelink preferences");
    RECT client{};
    ::GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right - client.left, 404);
    EXPECT_EQ(client.bottom - client.top, 422);
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    EXPECT_EQ(::GetParent(hwnd), nullptr);

    ::PostMessageA(hwnd, WM_CLOSE, 0, 0);
    loop.run();
    EXPECT_TRUE(loop.stop_requested());
    EXPECT_TRUE(::IsWindow(hwnd));  // until the plug-in has taken its page out
#else
    const platform::WindowState* state =
        platform::posix::instance().page_ui().windows().window(handle);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->width, 404);
    EXPECT_EQ(state->height, 422);
    EXPECT_TRUE(state->visible);
    EXPECT_EQ(state->parent, 0u);
#endif
  }
#if defined(_WIN32)
  EXPECT_FALSE(::IsWindow(reinterpret_cast<HWND>(handle)));
#else
  EXPECT_EQ(platform::posix::instance().page_ui().windows().window(handle), nullptr);
#endif
}

// --- directories ---

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            ("gatelink-host-test-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  }
  void TearDown() override { fs::remove_all(base_); }
  fs::path base_;
};

using HostMakeDirectories = TempDir;

TEST_F(HostMakeDirectories, MissingDirectoriesAreCreatedAndAFileInTheWayIsAnError) {
  const std::string nested =
      platform::host::with_separator((base_ / "one" / "two" / "gatelink").string());
  platform::host::make_directories(nested);
  EXPECT_TRUE(fs::is_directory(nested));
  platform::host::make_directories(nested);  // already there: fine

  std::ofstream(base_ / "file") << "x";
  EXPECT_THROW(platform::host::make_directories((base_ / "file" / "sub").string()),
               std::runtime_error);
  EXPECT_THROW(platform::host::make_directories((base_ / "file").string()), std::runtime_error);
}

TEST(HostDirectories, TheProgramDirectoryHoldsThisProgram) {
  const std::string dir = platform::host::program_directory();
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), '/');
  EXPECT_TRUE(fs::exists(beside_this_program(kPlugin))) << dir;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    set(value);
  }
  ~ScopedEnv() { set(had_ ? old_.c_str() : nullptr); }

 private:
  void set(const char* value) {
#if defined(_WIN32)
    // Both the C library's copy and the process's block: the code under test reads the latter.
    ::_putenv_s(name_, value ? value : "");
    ::SetEnvironmentVariableA(name_, value);
#else
    if (value)
      ::setenv(name_, value, 1);
    else
      ::unsetenv(name_);
#endif
  }
  const char* name_;
  std::string old_;
  bool had_ = false;
};

#if defined(_WIN32)
TEST(HostDirectories, SettingsLiveInTheApplicationDataFolder) {
  {
    ScopedEnv appdata("APPDATA", "C:\\Users\\joe\\AppData\\Roaming");
    EXPECT_EQ(platform::host::default_settings_dir(),
              "C:\\Users\\joe\\AppData\\Roaming\\Gatelink\\");
  }
  ScopedEnv appdata("APPDATA", nullptr);
  EXPECT_EQ(platform::host::default_settings_dir(),
            platform::host::with_separator(platform::host::program_directory()) + "Gatelink\\");
}

TEST(HostDirectories, DrivesAndMixedSeparators) {
  EXPECT_EQ(platform::host::with_separator("C:\\x"), "C:\\x\\");
  EXPECT_EQ(platform::host::with_separator("C:/x/"), "C:/x/");
  const fs::path base = fs::temp_directory_path() / "gatelink-host-mixed";
  const std::string mixed = base.string() + "/a\\b/";
  platform::host::make_directories(mixed);
  EXPECT_TRUE(fs::is_directory(base / "a" / "b"));
  fs::remove_all(base);
  platform::host::make_directories("C:\\");  // the root is there already
}
#else
TEST(HostDirectories, SettingsFollowXdgElseHome) {
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg/");
    EXPECT_EQ(platform::host::default_settings_dir(), "/xdg/gatelink/");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(platform::host::default_settings_dir(), "/xdg/gatelink/");
  }
  ScopedEnv home("HOME", "/home/joe");
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv xdg("XDG_CONFIG_HOME", unset);
    EXPECT_EQ(platform::host::default_settings_dir(), "/home/joe/.config/gatelink/");
  }
}
#endif

#if defined(_WIN32)
// The console's events as the system delivers them, each on a thread of its own.
TEST(HostConsole, CtrlBreakStopsTheLoopAndOtherEventsAreLeftAlone) {
  EXPECT_EQ(platform::host::on_console_event(CTRL_C_EVENT), 0);  // no loop to tell
  MessageLoop loop;
  int logoff = -1;
  std::thread([&logoff] { logoff = platform::host::on_console_event(CTRL_LOGOFF_EVENT); }).join();
  EXPECT_EQ(logoff, 0);
  loop.run_for(50);
  EXPECT_FALSE(loop.stop_requested());

  int handled = -1;
  std::thread([&handled] { handled = platform::host::on_console_event(CTRL_BREAK_EVENT); }).join();
  EXPECT_EQ(handled, 1);
  loop.run();
  EXPECT_TRUE(loop.stop_requested());
}

TEST(HostConsole, ClosingTheConsoleWaitsUntilTheProgramIsDone) {
  std::atomic<int> handled{-1};
  std::thread closing;
  std::chrono::steady_clock::time_point done;
  {
    MessageLoop loop;
    closing =
        std::thread([&handled] { handled = platform::host::on_console_event(CTRL_CLOSE_EVENT); });
    loop.run();  // the stop arrives while the handler waits
    EXPECT_TRUE(loop.stop_requested());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(handled.load(), -1);  // the system would end the process if it returned now
    done = std::chrono::steady_clock::now();
  }
  closing.join();
  EXPECT_EQ(handled.load(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - done, 1s);
}

TEST(HostConsole, ClosingTheConsoleGivesUpWaitingForAStuckProgram) {
  MessageLoop loop;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::host::on_console_event(CTRL_CLOSE_EVENT), 1);  // the loop never runs
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(platform::host::kConsoleCloseWaitMs - 50));
  EXPECT_LT(waited, std::chrono::milliseconds(platform::host::kConsoleCloseWaitMs + 2000));
}

// What a messenger does for the pages it is told of: Tab moves between their controls.
TEST(HostConsole, TabMovesBetweenTheControlsOfAnAnnouncedDialog) {
  MessageLoop loop;
  const HWND page = ::CreateWindowExA(WS_EX_CONTROLPARENT, "STATIC", "", WS_POPUP | WS_VISIBLE, 0,
                                      0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(page, nullptr);
  const HWND first = ::CreateWindowExA(0, "BUTTON", "one", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0,
                                       80, 20, page, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  const HWND second =
      ::CreateWindowExA(0, "BUTTON", "two", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 30, 80, 20, page,
                        reinterpret_cast<HMENU>(2), nullptr, nullptr);
  auto press_tab = [&] {
    ::PostMessageA(::GetFocus(), WM_KEYDOWN, VK_TAB, 1);
    loop.run_for(50);
  };
  ::SetForegroundWindow(page);
  ::SetFocus(first);
  ASSERT_EQ(::GetFocus(), first);
  press_tab();
  EXPECT_EQ(::GetFocus(), first);  // not announced: the button keeps the key

  loop.add_dialog(reinterpret_cast<platform::WindowHandle>(page));
  press_tab();
  EXPECT_EQ(::GetFocus(), second);

  loop.remove_dialog(reinterpret_cast<platform::WindowHandle>(page));
  press_tab();
  EXPECT_EQ(::GetFocus(), second);
  ::DestroyWindow(page);
}
#endif

}  // namespace
