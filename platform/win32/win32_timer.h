#pragma once
#include <windows.h>

#include <cstdint>

#include "platform/timer.h"
#include "platform/win32/message_window.h"

namespace platform::win32 {

// SetTimer on the platform's message window. Created disabled with an interval of 1000 ms; an
// interval of 0 never fires. Enabling an enabled timer, or setting the interval it already has,
// changes nothing; any real change starts the count afresh. Every arming takes a fresh timer
// id, so a WM_TIMER of an earlier arming that is still queued is dropped. The system's
// resolution applies: intervals below 10 ms last 10 ms.
class Win32Timer final : public Timer, private TimerClient {
 public:
  explicit Win32Timer(MessageWindow& window) : window_(window) {}
  ~Win32Timer() override;

  void set_interval(std::uint32_t ms) override;
  std::uint32_t interval() const override { return interval_; }
  void set_enabled(bool enabled) override;
  bool enabled() const override { return enabled_; }

 private:
  void on_timer_due() override;
  void rearm();

  MessageWindow& window_;
  UINT_PTR id_ = 0;
  std::uint32_t interval_ = 1000;
  bool enabled_ = false;
};

}  // namespace platform::win32
