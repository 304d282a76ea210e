// html_to_text on messages up to 64 KB (run with -max_len=65536 -len_control=0): no input may
// take more than 100 ms, the budget of one incoming message on the host's UI thread.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/fuzz_input.h"
#include "text/html2text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::SlowUnitGuard guard(100);
  const auto text = html_to_text(std::string_view(reinterpret_cast<const char*>(data), size));
  // Nothing is added but line breaks: CR LF for a break, two for a paragraph or a block's end.
  if (text.size() > 4 * size + 4) fuzz::fail("html_to_text grew its input beyond its breaks");
  return 0;
}
