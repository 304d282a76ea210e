// Taking in a server buddy list: the CONFIG parse must cost time in proportion to the
// configuration's length, whatever the number of buddies.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/support/sim_gateway_harness.h"
#include "toc/buddies.h"
#include "toc/server_messages.h"

namespace {

std::string config_message(int buddies) {
  std::string m = "CONFIG:m 1\ng Buddies\n";
  for (int i = 0; i < buddies; ++i) {
    if (i % 50 == 0) m += "g Group " + std::to_string(i / 50) + "\n";
    m += "b buddy" + std::to_string(i) + "\n";
  }
  return m;
}

void BM_ConfigParse(benchmark::State& state) {
  const int buddies = static_cast<int>(state.range(0));
  const std::string message = config_message(buddies);
  SimGatewayHarness h;  // no IRC client: the notice goes to the playback buffer
  for (auto _ : state) {
    toc_on_config(h.gw.toc, message);
    state.PauseTiming();
    if (h.gw.toc.buddy_last + 1 != buddies) state.SkipWithError("wrong buddy count");
    clear_buddy_table(h.gw.toc);
    h.gw.toc.config_loaded = false;
    h.gw.irc.playback.clear();
    h.gw.irc.playback_count = 0;
    state.ResumeTiming();
  }
  state.SetComplexityN(buddies);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(message.size()));
}
BENCHMARK(BM_ConfigParse)
    ->Arg(1250)
    ->Arg(5000)
    ->Arg(20000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
