// Cutting many small frames out of one big read: the cost must grow with the bytes, not with
// frames times bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "gateway/gateway.h"
#include "toc/flap.h"

namespace {

std::string many_frames(int count) {
  TGateway gw;
  std::string stream;
  for (int i = 0; i < count; ++i)
    stream +=
        make_flap_frame(gw.toc.flap_seq, flap::kData,
                        "UPDATE_BUDDY:buddy" + std::to_string(i % 1000) + ":T:0:1234:0: O" + '\0');
  return stream;
}

void BM_CutFramesOfOneRead(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string stream = many_frames(count);
  for (auto _ : state) {
    text::ByteQueue buffer;
    buffer.append(stream);
    int frames = 0;
    while (!buffer.empty()) {
      auto frame = take_flap_frame(buffer);
      if (!frame) break;
      benchmark::DoNotOptimize(frame->data.data());
      ++frames;
    }
    if (frames != count) state.SkipWithError("lost frames");
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
  state.SetComplexityN(count);
}
BENCHMARK(BM_CutFramesOfOneRead)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity();

}  // namespace
