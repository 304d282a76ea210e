// The pacing of what the user types, on the sim clock: when the last instant message of a
// paste leaves, and the longest pause between two of them. Times are the sim's (virtual), so
// the figures are the schedule itself, the same on any machine; the CPU column is what the
// gateway spent running it. For comparison, part_schedule_* give the same figures for the
// schedule that grows with the square of the count (500 x c^2 + 500 ms after the c-th message
// of one read, c from -1), for a paste in one write.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "irc/server.h"
#include "tests/support/sim_gateway_harness.h"
#include "toc/wiring.h"

namespace {

struct Scenario {
  int lines;
  bool one_per_write;  // one line per write, a millisecond apart; else all in one write
};
const Scenario kScenarios[] = {{12, false}, {100, false}, {100, true}};

std::string im_line(int i) { return "PRIVMSG bob-AIM :line " + std::to_string(i) + "\r\n"; }

// The departure times (ms from the first line) of every instant message of the scenario.
std::vector<std::uint64_t> departures(const Scenario& s) {
  SimGatewayHarness h;
  attach_toc_handlers(h.gw.toc);
  attach_irc_handlers(h.gw.irc, h.gw.toc);
  h.gw.toc.toc_socket->open();
  h.toc().accept_connect();
  h.sim.run_pending();
  h.toc().take_sent();
  h.gw.toc.signed_on = true;
  auto& client = h.connect_client();
  client.send("NICK joe\r\n");
  h.sim.run_pending();
  client.take_received();

  const std::uint64_t start = h.sim.elapsed();
  if (s.one_per_write) {
    for (int i = 0; i < s.lines; ++i)
      h.sim.after(static_cast<std::uint32_t>(i), [&client, i] { client.send(im_line(i)); });
  } else {
    std::string all;
    for (int i = 0; i < s.lines; ++i) all += im_line(i);
    client.send(all);
  }
  std::vector<std::uint64_t> out;
  h.sim.run_pending();
  while (out.size() < static_cast<std::size_t>(s.lines)) {
    std::string sent = h.toc().take_sent();
    // A DATA frame per message: count them by their header byte and type.
    for (std::size_t at = 0; at + 6 <= sent.size();) {
      const std::size_t length = (static_cast<unsigned char>(sent[at + 4]) << 8) |
                                 static_cast<unsigned char>(sent[at + 5]);
      out.push_back(h.sim.elapsed() - start);
      at += 6 + length;
    }
    if (out.size() >= static_cast<std::size_t>(s.lines)) break;
    h.sim.advance(1);
  }
  return out;
}

void report(benchmark::State& state, const std::vector<std::uint64_t>& times) {
  std::uint64_t gap = 0;
  for (std::size_t i = 1; i < times.size(); ++i) gap = std::max(gap, times[i] - times[i - 1]);
  state.counters["last_im_s"] = static_cast<double>(times.back()) / 1000.0;
  state.counters["largest_gap_s"] = static_cast<double>(gap) / 1000.0;
}

void BM_Pacing(benchmark::State& state) {
  const Scenario& s = kScenarios[state.range(0)];
  std::vector<std::uint64_t> times;
  for (auto _ : state) times = departures(s);
  report(state, times);
  state.SetLabel(std::to_string(s.lines) +
                 (s.one_per_write ? " lines, one per write at 1,000/s" : " lines in one write"));
  // The growing schedule, for one write.
  if (!s.one_per_write) {
    double at = 0, gap = 0;
    for (int c = -1; c < s.lines - 2; ++c) {
      const double wait = (500.0 * c * c + 500.0) / 1000.0;
      at += wait;
      gap = std::max(gap, wait);
    }
    state.counters["part_schedule_last_im_s"] = at;
    state.counters["part_schedule_largest_gap_s"] = gap;
  }
}
BENCHMARK(BM_Pacing)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
