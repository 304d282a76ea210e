#include "toc/idle.h"

#include <string>

#include "toc/flap.h"
#include "toc/toc_state.h"

namespace {

void restart_count(toc_state& toc) {
  if (!toc.idle_timer) return;
  toc.idle_timer->set_enabled(false);
  if (toc.idle_after_minutes == 0) return;
  const std::uint32_t minutes =
      toc.idle_after_minutes < kMaxIdleMinutes ? toc.idle_after_minutes : kMaxIdleMinutes;
  toc.idle_timer->set_interval(minutes * 60000u);
  toc.idle_timer->set_enabled(true);
}

}  // namespace

void idle_signed_on(toc_state& toc) {
  toc.last_typed_tick = toc.platform->tick_count();
  toc.idle_reported = false;
  restart_count(toc);
}

void idle_user_typed(toc_state& toc) {
  toc.last_typed_tick = toc.platform->tick_count();
  if (!toc.signed_on) return;
  if (toc.idle_reported) {
    toc.idle_reported = false;
    toc_send_command(toc, "toc_set_idle 0");
  }
  restart_count(toc);
}

void idle_timer_fired(toc_state& toc) {
  if (toc.idle_timer) toc.idle_timer->set_enabled(false);
  // A stopped plug-in sends nothing; the next typed line after a start counts again.
  if (!toc.signed_on || toc.idle_reported || toc.platform->stopping()) return;
  toc.idle_reported = true;
  const std::uint32_t idle_ms = toc.platform->tick_count() - toc.last_typed_tick;
  toc_send_command(toc, "toc_set_idle " + std::to_string(idle_ms / 1000));
}

void idle_signed_off(toc_state& toc) {
  if (toc.idle_timer) toc.idle_timer->set_enabled(false);
  toc.idle_reported = false;
}
