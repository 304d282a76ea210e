#pragma once
// The points at which the TOC side lets the thread handle its pending messages, and the test
// every such point is followed by: has the connection we were working for ended meanwhile?
#include <cstdint>

#include "gateway/gateway.h"

namespace toc_events {

// Runs every handler that is due now. Any of them may read from the socket, tear the
// connection down or open a new one.
inline void let_run(TGateway& gw) { gw.platform->process_messages(); }

// The connection of `epoch` was torn down (or replaced) after the epoch was read.
inline bool ended(const TGateway& gw, std::uint32_t epoch) { return gw.toc_epoch != epoch; }

}  // namespace toc_events
