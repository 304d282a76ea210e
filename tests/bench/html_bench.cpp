// html_to_text on messages of growing length: ordinary client HTML must cost time in
// proportion to its length.
#include <benchmark/benchmark.h>

#include <string>

#include "text/html2text.h"

namespace {

// The tags clients put around every message, over and over.
std::string ordinary_message(std::size_t size) {
  static const char* const pieces[] = {
      "<font face=\"Arial\" size=2 color=\"#000000\">", "Hello ", "<b>", "there", "</b>", ", ",
      "<i>", "how are you", "</i>", "? ", "<a href=\"http://example.com/\">", "a link", "</a>",
      "<br>", "caf&eacute; &amp; more  text", "</font>", "<p>", "next paragraph", "</p>",
      "<BR>"};
  std::string out = "<html><body>";
  for (std::size_t i = 0; out.size() < size; ++i) out += pieces[i % std::size(pieces)];
  out += "</body></html>";
  return out;
}

// Every link different: as many distinct tags as there are links.
std::string distinct_tags_message(std::size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i)
    out += "<a href=\"http://example.com/" + std::to_string(i) + "\">link</a> ";
  return out;
}

void run(benchmark::State& state, const std::string& html) {
  for (auto _ : state) {
    std::string text = html_to_text(html);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(html.size()));
  state.SetComplexityN(static_cast<std::int64_t>(html.size()));
}

void BM_OrdinaryMessage(benchmark::State& state) {
  run(state, ordinary_message(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_OrdinaryMessage)->Arg(1 << 10)->Arg(8 << 10)->Arg(64 << 10)->Complexity();

void BM_DistinctTags(benchmark::State& state) {
  run(state, distinct_tags_message(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_DistinctTags)->Arg(1 << 10)->Arg(8 << 10)->Arg(64 << 10)->Complexity();

// A "<" inside a tag makes later cuts depend on earlier replacements, and the tag loops then
// run one pass per distinct tag: this measures that slower path on the same kind of text.
void BM_TagInsideTag(benchmark::State& state) {
  run(state, "<a<b>>" + distinct_tags_message(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_TagInsideTag)->Arg(1 << 10)->Arg(8 << 10)->Arg(64 << 10)->Complexity();

void BM_TagInsideTagFewKinds(benchmark::State& state) {
  run(state, "<a<b>>" + ordinary_message(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_TagInsideTagFewKinds)->Arg(1 << 10)->Arg(8 << 10)->Arg(64 << 10)->Complexity();

}  // namespace
