#pragma once
// The gateway's connection timers as start-up makes them, for tests that build a gateway by hand on
// any backend: adopted by the form, off, at their intervals.
#include <cstdint>

#include "gateway/gateway.h"
#include "platform/platform.h"
#include "toc/connection.h"
#include "toc/pacing.h"

namespace test_support {

inline void adopt_connection_timers(TGateway& gw, platform::Platform& platform,
                                    platform::Form& form) {
  auto timer = [&](std::uint32_t interval) {
    auto* t = form.adopt(platform.create_timer());
    t->set_enabled(false);
    t->set_interval(interval);
    return t;
  };
  gw.toc.init_done_timer = timer(7000);
  gw.toc.auto_reply_timer = timer(5000);
  gw.toc.signon_timer = timer(kSignOnTimeoutMs);
  gw.toc.pacing_timer = timer(kLongestPacingMs);
  gw.irc.replay_timer = timer(10);
  gw.toc.idle_timer = timer(600000);
}

}  // namespace test_support
