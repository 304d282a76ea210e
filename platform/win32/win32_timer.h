#pragma once
#include <windows.h>

#include "platform/timer_logic.h"
#include "platform/win32/message_window.h"

namespace platform::win32 {

// SetTimer on the platform's message window. Every arming takes a fresh timer id, so a
// WM_TIMER of an earlier arming that is still queued is dropped. The system's resolution
// applies: intervals below 10 ms last 10 ms.
class Win32Timer final : public TimerLogic, private TimerClient {
 public:
  explicit Win32Timer(MessageWindow& window) : TimerLogic(window.platform()), window_(window) {}
  ~Win32Timer() override;

 private:
  void on_timer_due() override { fire(); }
  void rearm() override;

  MessageWindow& window_;
  UINT_PTR id_ = 0;
};

}  // namespace platform::win32
