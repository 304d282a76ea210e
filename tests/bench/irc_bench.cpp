// How the IRC side's cost grows with its work: cutting one big read into lines, and keeping
// and replaying the playback buffer.
#include <benchmark/benchmark.h>

#include <string>

#include "irc/lines.h"
#include "irc/output.h"
#include "irc/server.h"
#include "tests/support/gateway_harness.h"

namespace {

// One read carrying N PINGs: every line is cut out, recognised and answered.
void BM_CutLinesOfOneRead(benchmark::State& state) {
  const auto lines = static_cast<int>(state.range(0));
  std::string burst;
  for (int i = 0; i < lines; ++i) burst += "PING :token" + std::to_string(i) + "\r\n";
  for (auto _ : state) {
    state.PauseTiming();
    GatewayHarness h;
    attach_irc_handlers(h.gw.irc, h.gw.toc);
    auto& client = h.connect_client();
    client.send("NICK joe\r\n");
    h.sim.run_pending();
    client.take_received();
    client.send(burst);
    state.ResumeTiming();
    h.sim.run_pending();
    state.PauseTiming();
    benchmark::DoNotOptimize(client.take_received());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(burst.size()));
}
BENCHMARK(BM_CutLinesOfOneRead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// N buddy messages kept while no client is connected, then replayed to one.
void BM_PlaybackKeepAndReplay(benchmark::State& state) {
  const auto lines = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    GatewayHarness h;
    h.gw.irc.irc_nick = "joe";
    state.ResumeTiming();
    for (int i = 0; i < lines; ++i)
      send_line(h.gw.irc, irc_lines::buddy_message(h.gw.irc, "bob", "message number " + std::to_string(i)));
    state.PauseTiming();
    auto& client = h.connect_client();
    state.ResumeTiming();
    replay_playback(h.gw.irc);
    state.PauseTiming();
    benchmark::DoNotOptimize(client.take_received());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_PlaybackKeepAndReplay)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
