// html_to_text must give exactly what the literal steps give, for any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_input.h"
#include "tests/support/html_reference.h"
#include "text/html2text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The literal steps are far slower than the conversion; long inputs belong to html_slow.
  if (size > 8192) return 0;
  const std::string html(reinterpret_cast<const char*>(data), size);
  const std::string got = html_to_text(html);
  const std::string expected = test_support::reference_html_to_text(html);
  if (got != expected)
    fuzz::fail("html_to_text differs from the literal steps",
               "input: " + html + "\nexpected: " + expected + "\ngot: " + got);
  return 0;
}
