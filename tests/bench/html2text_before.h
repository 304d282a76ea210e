#pragma once
// The earlier html_to_text, kept for the benchmark's before-and-after figures only.
#include <string>
#include <string_view>

namespace bench_before {

std::string html_to_text(std::string_view html);

}  // namespace bench_before
