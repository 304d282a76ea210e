#include "platform/posix/posix_timer.h"

namespace platform::posix {

PosixTimer::PosixTimer(EventLoop& loop)
    : TimerLogic(loop.platform()), loop_(loop), id_(loop.add_timer(*this)) {}

PosixTimer::~PosixTimer() { loop_.remove_timer(id_); }

void PosixTimer::rearm() {
  if (enabled())
    loop_.arm_timer(id_, interval());
  else
    loop_.disarm_timer(id_);
}

}  // namespace platform::posix
