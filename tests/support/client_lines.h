#pragma once
// The gateway's lines as its local IRC client sees them, line ends taken off.
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Gatelink's notice in #CONTACT_LIST.
std::string notice(std::string_view text);
// The topic of #CONTACT_LIST.
std::string topic(std::string_view text);
// The source of a buddy's lines: ":bob-AIM!bob@aim.toc.gatelink".
std::string buddy_prefix(std::string_view name);

// Cuts a stream of bytes into whole CR LF lines; a line still torn at the end waits for the
// bytes of the next call.
class LineSplitter {
 public:
  std::vector<std::string> take(std::string_view bytes);

 private:
  std::string pending_;
};

}  // namespace test_support
