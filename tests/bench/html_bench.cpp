// html_to_text on messages of 6.4 KB and 64 KB, one shape of text each: every shape must cost
// time in proportion to its length (the 64 KB figure about ten times the 6.4 KB one), and
// about what ordinary client HTML costs per byte. Compare the bytes_per_second of a shape with
// ordinary's at the same size, and each shape's two sizes with each other.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "text/html2text.h"

namespace {

using std::size_t;

// The tags clients put around every message, over and over.
std::string ordinary(size_t size) {
  static const char* const pieces[] = {"<font face=\"Arial\" size=2 color=\"#000000\">",
                                       "Hello ",
                                       "<b>",
                                       "there",
                                       "</b>",
                                       ", ",
                                       "<i>",
                                       "how are you",
                                       "</i>",
                                       "? ",
                                       "<a href=\"http://example.com/\">",
                                       "a link",
                                       "</a>",
                                       "<br>",
                                       "caf&eacute; &amp; more  text",
                                       "</font>",
                                       "<p>",
                                       "next paragraph",
                                       "</p>",
                                       "<BR>"};
  std::string out = "<html><body>";
  for (size_t i = 0; out.size() < size; ++i) out += pieces[i % std::size(pieces)];
  out += "</body></html>";
  return out;
}

// Every link different: as many distinct tags as there are links.
std::string distinct_tags(size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i)
    out += "<a href=\"http://example.com/" + std::to_string(i) + "\">link</a> ";
  return out;
}

// A "<" inside the first tag: each later cut depends on what the earlier ones left.
std::string tag_in_tag_distinct(size_t size) { return "<a<b>>" + distinct_tags(size); }
std::string tag_in_tag_ordinary(size_t size) { return "<a<b>>" + ordinary(size); }

// The same for the paragraph loop: a "<p" tag holding a "<", then distinct paragraph tags.
std::string paragraph_in_tag(size_t size) {
  std::string out = "<p<b>>";
  for (int i = 0; out.size() < size; ++i) out += "<p id=" + std::to_string(i) + ">text</p>";
  return out;
}

// Nothing but "<".
std::string only_lt(size_t size) { return std::string(size, '<'); }

// Tags that never close: "<" and "<p" with no ">" anywhere.
std::string unclosed(size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i) out += (i % 2 ? "<p " : "<a ") + std::to_string(i);
  return out;
}

// A first tag with a "<", then tags each holding a run of "<" and something different.
std::string lt_runs(size_t size) {
  std::string out = "<a<b>";
  for (int i = 0; out.size() < size; ++i) out += "<<<<<<<<<<<<" + std::to_string(i) + ">x";
  return out;
}

// Tags whose tails are copies of an earlier cut: the same pass cuts them too, and what is left
// of each is glued to the next tag, so that new cuts keep appearing from old remains.
std::string glued_remains(size_t size) {
  std::string out = "<a<b>";
  for (int i = 0; out.size() < size; ++i)
    out += "<x" + std::to_string(i % 97) + "<a<b>" + (i % 3 ? "t>" : "<a<b>");
  return out;
}

// Cuts of many different sizes first, then tags holding many markers each: every tag is
// compared at every size a cut has had.
std::string many_cut_sizes(size_t size) {
  std::string out = "<a<b>";
  for (size_t k = 1; out.size() < size / 2; ++k) out += "<" + std::string(k, 'y') + ">";
  for (int i = 0; out.size() < size; ++i)
    out += "<<<<<<<<<<<<<<<<<<<<" + std::to_string(i % 10) + ">";
  return out;
}

// Character references, among them ones that a decoded "&amp;" turns into new ones.
std::string references(size_t size) {
  std::string out;
  while (out.size() < size) out += "caf&eacute; &amp;lt;b&amp;gt; 5&#37; &raquo;&nbsp;&ouml;&AMP; ";
  return out;
}

// Runs of spaces and source line breaks.
std::string spaces_and_breaks(size_t size) {
  std::string out;
  while (out.size() < size) out += "a      \r\n      b\r\n\r\n  ";
  return out;
}

void BM_Html(benchmark::State& state, std::string (*make)(size_t)) {
  const std::string html = make(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::string text = html_to_text(html);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(html.size()));
}

#define SHAPE(name) \
  BENCHMARK_CAPTURE(BM_Html, name, name)->Arg(6554)->Arg(65536)->Unit(benchmark::kMicrosecond)

SHAPE(ordinary);
SHAPE(distinct_tags);
SHAPE(tag_in_tag_distinct);
SHAPE(tag_in_tag_ordinary);
SHAPE(paragraph_in_tag);
SHAPE(only_lt);
SHAPE(unclosed);
SHAPE(lt_runs);
SHAPE(glued_remains);
SHAPE(many_cut_sizes);
SHAPE(references);
SHAPE(spaces_and_breaks);

}  // namespace
