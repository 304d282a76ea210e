// The thread's message loop as the host sees it: a quit message that our processing takes
// still reaches the host's own loop, without making our waits spin meanwhile; host windows'
// messages are dispatched too, and a flood of them does not hold one round forever.
#include <windows.h>

#include <memory>

#include <gtest/gtest.h>

#include "win32_fixture.h"

namespace {

using win32_test::cpu_ms;
using win32_test::PlatformFixture;
using win32_test::wall_ms;

// The quit as the host's loop would take it next: its exit code, or -1 when there is none.
int take_quit() {
  MSG msg;
  if (!::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return -1;
  return static_cast<int>(msg.wParam);
}

bool quit_waiting() {
  MSG msg;
  return ::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
}

class QuitMessage : public ::testing::Test, public PlatformFixture {
 protected:
  void TearDown() override { take_quit(); }
};

TEST_F(QuitMessage, TakenOutsideAnyHandlerIsPostedAgainOnce) {
  ::PostQuitMessage(7);
  platform.process_messages();
  EXPECT_EQ(take_quit(), 7);
  EXPECT_EQ(take_quit(), -1) << "posted again once, not twice";
}

// The host is told to quit while a handler of ours paces its work in a pumped wait: the wait
// lasts its time without spinning, timers keep firing inside it, and the quit is the host's
// again once the handler has returned.
TEST_F(QuitMessage, TakenInsideAHandlersPumpedWaitWaitsForTheHandlerToReturn) {
  auto pacing = platform.create_timer();
  auto other = platform.create_timer();
  int other_ticks = 0;
  bool ran = false, quit_inside = true;
  double cpu = 0, wall = 0;
  other->set_interval(20);
  other->on_timer = [&] { ++other_ticks; };
  pacing->set_interval(10);
  pacing->on_timer = [&] {
    pacing->set_enabled(false);
    ::PostQuitMessage(3);
    const double cpu0 = cpu_ms(), wall0 = wall_ms();
    pumped_wait(300);
    cpu = cpu_ms() - cpu0;
    wall = wall_ms() - wall0;
    quit_inside = quit_waiting();
    ran = true;
  };
  other->set_enabled(true);
  pacing->set_enabled(true);
  ASSERT_TRUE(pump_until([&] { return ran; }));
  EXPECT_GE(wall, 299.0);
  EXPECT_LT(cpu, 60.0) << "the wait spun: wall " << wall << " ms";
  EXPECT_GE(other_ticks, 5) << "timers go on inside the wait";
  EXPECT_FALSE(quit_inside) << "held while our handler runs";
  EXPECT_EQ(take_quit(), 3);
  EXPECT_EQ(take_quit(), -1);
}

// A pumped wait outside our handlers (a host event's) puts the quit back after every round;
// waiting must not wake for it again and again.
TEST_F(QuitMessage, APumpedWaitWithTheQuitPutBackDoesNotSpin) {
  auto timer = platform.create_timer();
  int ticks = 0;
  timer->set_interval(20);
  timer->on_timer = [&] { ++ticks; };
  timer->set_enabled(true);
  ::PostQuitMessage(5);
  const double cpu0 = cpu_ms(), wall0 = wall_ms();
  pumped_wait(300);
  const double cpu = cpu_ms() - cpu0, wall = wall_ms() - wall0;
  EXPECT_GE(wall, 299.0);
  EXPECT_LT(cpu, 60.0) << "wall " << wall << " ms";
  EXPECT_GE(ticks, 5);
  EXPECT_EQ(take_quit(), 5);
  EXPECT_EQ(take_quit(), -1);
}

// A plain window of the "host", counting what it is sent and, while `flooding`, posting itself
// the next message from each one it handles.
class HostWindow {
 public:
  HostWindow() {
    static const ATOM cls = [] {
      WNDCLASSEXA wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &HostWindow::proc;
      wc.hInstance = ::GetModuleHandleA(nullptr);
      wc.lpszClassName = "GatelinkTestHostWindow";
      return ::RegisterClassExA(&wc);
    }();
    hwnd = ::CreateWindowExA(0, MAKEINTATOM(cls), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             ::GetModuleHandleA(nullptr), this);
  }
  ~HostWindow() { ::DestroyWindow(hwnd); }
  static constexpr UINT kMessage = WM_APP + 7;
  HWND hwnd = nullptr;
  int handled = 0;
  bool flooding = false;

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE)
      ::SetWindowLongPtrA(
          hwnd, GWLP_USERDATA,
          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams));
    auto* self = reinterpret_cast<HostWindow*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self && message == kMessage) {
      // A safety stop, far beyond any bound a round could have.
      if (self->flooding && ++self->handled < 100000) ::PostMessageA(hwnd, kMessage, 0, 0);
      if (!self->flooding) ++self->handled;
      return 0;
    }
    return ::DefWindowProcA(hwnd, message, wparam, lparam);
  }
};

TEST(HostMessages, APostedHostMessageEndsAWaitAndIsDispatched) {
  PlatformFixture f;
  HostWindow host;
  ASSERT_NE(host.hwnd, nullptr);
  ::PostMessageA(host.hwnd, HostWindow::kMessage, 0, 0);
  const double start = wall_ms();
  f.platform.wait_for_message(5000);
  EXPECT_LT(wall_ms() - start, 1000.0);
  EXPECT_EQ(host.handled, 0) << "waiting dispatches nothing";
  f.platform.process_messages();
  EXPECT_EQ(host.handled, 1);
}

TEST(HostMessages, AFloodDoesNotHoldOneRoundForever) {
  PlatformFixture f;
  HostWindow host;
  ASSERT_NE(host.hwnd, nullptr);
  host.flooding = true;
  ::PostMessageA(host.hwnd, HostWindow::kMessage, 0, 0);
  f.platform.process_messages();
  EXPECT_GT(host.handled, 1) << "the round went on while messages came";
  EXPECT_LT(host.handled, 100000) << "the round ended only when the flood did";
  const int after_first = host.handled;
  f.platform.process_messages();
  EXPECT_GT(host.handled, after_first) << "the next round takes up what is left";
}

}  // namespace
