// Filling the buddy table: each UPDATE_BUDDY for a buddy not yet known looks the name up
// first, so the whole run must grow with the number of buddies, not with its square.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tests/support/sim_gateway_harness.h"
#include "toc/buddies.h"
#include "toc/server_messages.h"

namespace {

// Names with capitals and spaces, as servers send formatted names.
std::vector<std::string> update_messages(int buddies) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(buddies));
  for (int i = 0; i < buddies; ++i)
    out.push_back("UPDATE_BUDDY:Buddy " + std::to_string(i) + ":T:0:1000:0: O");
  return out;
}

void BM_NewBuddiesByUpdate(benchmark::State& state) {
  const int buddies = static_cast<int>(state.range(0));
  const auto messages = update_messages(buddies);
  SimGatewayHarness h;
  auto& client = h.connect_client();  // a client watches: the JOIN lines go to it
  h.gw.irc.irc_nick = "joe";
  for (auto _ : state) {
    for (const auto& m : messages) toc_on_update_buddy(h.gw.toc, m);
    state.PauseTiming();
    if (h.gw.toc.buddy_last + 1 != buddies) state.SkipWithError("wrong buddy count");
    clear_buddy_table(h.gw.toc);
    benchmark::DoNotOptimize(client.take_received());
    state.ResumeTiming();
  }
  state.SetComplexityN(buddies);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * buddies);
}
BENCHMARK(BM_NewBuddiesByUpdate)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
