#include "tests/support/client_lines.h"

namespace test_support {

namespace {
// Appends into a reserved string rather than an operator+ chain of std::string, on which
// GCC 12 at -O3 warns of an overlapping copy that cannot happen (-Wrestrict).
std::string joined(std::string_view head, std::string_view text) {
  std::string out;
  out.reserve(head.size() + text.size());
  out.append(head).append(text);
  return out;
}
}  // namespace

std::string notice(std::string_view text) {
  return joined(":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :", text);
}

std::string topic(std::string_view text) { return joined(":Gatelink TOPIC #CONTACT_LIST :", text); }

std::string buddy_prefix(std::string_view name) {
  // Appends, as in joined().
  std::string out;
  out.reserve(2 * name.size() + 24);
  out.append(":").append(name).append("-AIM!").append(name).append("@aim.toc.gatelink");
  return out;
}

std::vector<std::string> LineSplitter::take(std::string_view bytes) {
  pending_.append(bytes);
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const auto end = pending_.find("\r\n", at);
    if (end == std::string::npos) break;
    out.push_back(pending_.substr(at, end - at));
    at = end + 2;
  }
  pending_.erase(0, at);
  return out;
}

}  // namespace test_support
