// How the IRC side's cost grows with its work: cutting one big read into lines, and keeping
// and replaying the playback buffer.
#include <benchmark/benchmark.h>

#include <string>

#include "irc/lines.h"
#include "irc/output.h"
#include "irc/server.h"
#include "tests/support/sim_gateway_harness.h"

namespace {

// One read carrying N PINGs: every line is cut out, recognised and answered.
void BM_CutLinesOfOneRead(benchmark::State& state) {
  const auto lines = static_cast<int>(state.range(0));
  std::string burst;
  for (int i = 0; i < lines; ++i) burst += "PING :token" + std::to_string(i) + "\r\n";
  for (auto _ : state) {
    state.PauseTiming();
    SimGatewayHarness h;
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

// One read carrying N copies of one channel command. A CONNECT line carries a password, and the
// copy the line buffer keeps of it is wiped once the line is handled: that wipe should cost the
// line's bytes, so N CONNECT lines should cost about as much as N HELP lines (whose answer is
// longer than CONNECT's).
void run_channel_lines(benchmark::State& state, const std::string& line) {
  const auto lines = static_cast<int>(state.range(0));
  std::string burst;
  burst.reserve(line.size() * static_cast<std::size_t>(lines));
  for (int i = 0; i < lines; ++i) burst += line;
  for (auto _ : state) {
    state.PauseTiming();
    SimGatewayHarness h;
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
}
void BM_ConnectLinesOfOneRead(benchmark::State& state) {
  run_channel_lines(state, "PRIVMSG #CONTACT_LIST :CONNECT alice secret\r\n");
}
void BM_HelpLinesOfOneRead(benchmark::State& state) {
  run_channel_lines(state, "PRIVMSG #CONTACT_LIST :HELP\r\n");
}
BENCHMARK(BM_ConnectLinesOfOneRead)->Arg(1600)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HelpLinesOfOneRead)->Arg(1600)->Arg(16000)->Unit(benchmark::kMillisecond);

// N buddy messages kept while no client is connected, then replayed to one.
void BM_PlaybackKeepAndReplay(benchmark::State& state) {
  const auto lines = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    SimGatewayHarness h;
    h.gw.irc.irc_nick = "joe";
    state.ResumeTiming();
    for (int i = 0; i < lines; ++i)
      send_line(h.gw.irc,
                irc_lines::buddy_message(h.gw.irc, "bob", "message number " + std::to_string(i)));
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
BENCHMARK(BM_PlaybackKeepAndReplay)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
