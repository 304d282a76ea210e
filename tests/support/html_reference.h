#pragma once
// html_to_text exactly as its eight steps read, with the replace-all of the code page's string
// library: upper-case text and pattern, then take matches left to right, never looking at what
// was put in. Slow on purpose (quadratic and worse); the real conversion must agree with it on
// every input.
#include <string>

namespace test_support {

std::string reference_html_to_text(std::string html);

}  // namespace test_support
