#include "toc/pacing.h"

#include <utility>

#include "toc/flap.h"
#include "toc/toc_state.h"

namespace {

// Sends the front of the queue and starts the pause after it.
void send_front(toc_state& toc) {
  paced_command next = std::move(toc.pacing.queue.front());
  toc.pacing.queue.pop_front();
  ++toc.pacing.sent_in_burst;
  toc.pacing_timer->set_interval(pacing_pause_ms(toc.pacing.sent_in_burst));
  toc.pacing_timer->set_enabled(true);
  toc_send_command(toc, next.command);
}

// What was queued before the host stopped the plug-in goes with the stop, as everything a
// handler still had to do does; nothing is sent while it stops.
bool dropped_by_a_stop(toc_state& toc) {
  const std::uint64_t stops = toc.platform->stop_requests();
  if (stops == toc.pacing.stops_seen && !toc.platform->stopping()) return false;
  toc.pacing.stops_seen = stops;
  toc.pacing.queue.clear();
  toc.pacing.sent_in_burst = 0;
  toc.pacing_timer->set_enabled(false);
  return true;
}

}  // namespace

std::uint32_t pacing_pause_ms(int n) {
  // 500 x c^2 + 500 with c counted from -1: 1000, 500, 1000, 2500, 5000 ...; no more than that.
  if (n >= 5 || n < 1) return kLongestPacingMs;
  const std::uint32_t c = static_cast<std::uint32_t>(n >= 2 ? n - 2 : 2 - n);
  return 500 * c * c + 500;
}

std::uint64_t toc_new_paced_line(toc_state& toc) { return ++toc.pacing.last_line; }

void toc_paced_send(toc_state& toc, std::string command, std::uint64_t line) {
  if (dropped_by_a_stop(toc) && toc.platform->stopping()) return;
  toc.pacing.queue.push_back({std::move(command), line});
  if (!toc.pacing_timer->enabled()) send_front(toc);
}

void toc_pacing_fired(toc_state& toc) {
  toc.pacing_timer->set_enabled(false);
  if (dropped_by_a_stop(toc)) return;
  if (toc.pacing.queue.empty()) {
    toc.pacing.sent_in_burst = 0;  // a whole pause with nothing waiting: the burst is over
    return;
  }
  send_front(toc);
}

std::size_t toc_pacing_drop(toc_state& toc) {
  std::size_t lines = 0;
  std::uint64_t last = 0;
  for (const paced_command& waiting : toc.pacing.queue) {
    if (lines == 0 || waiting.line != last) ++lines;
    last = waiting.line;
  }
  toc.pacing.queue.clear();
  toc.pacing.sent_in_burst = 0;
  if (toc.pacing_timer) toc.pacing_timer->set_enabled(false);
  return lines;
}
