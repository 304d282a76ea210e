#pragma once
// The TOC side's pump points and the epoch test that follows each (docs/ARCHITECTURE.md,
// "Single thread, re-entrant"), and the one way out of toc/ for what happened: the callback
// table.
#include <cstdint>
#include <string_view>
#include <utility>

#include "toc/toc_state.h"

namespace toc_events {

// Runs every handler that is due now. Any of them may read from the socket, tear the
// connection down or open a new one.
inline void let_run(toc_state& toc) { toc.platform->process_messages(); }

// The connection of `epoch` was torn down (or replaced) after the epoch was read, or the host
// is stopping the plug-in: either way, what was under way for it is not carried on.
inline bool ended(const toc_state& toc, std::uint32_t epoch) {
  return toc.toc_epoch != epoch || toc.platform->stopping();
}

// Calls one entry of the table; an entry nobody filled in is nobody listening.
template <class Callback, class... Args>
void report(const Callback& callback, Args&&... args) {
  if (callback) callback(std::forward<Args>(args)...);
}

inline void notice(const toc_state& toc, std::string_view text) {
  report(toc.callbacks.notice, text);
}

}  // namespace toc_events
