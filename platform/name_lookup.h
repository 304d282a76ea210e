#pragma once
// Name lookup a backend offers on request. The sockets find their peers' names themselves.
#include <string>

namespace platform {

class NameLookup {
 public:
  virtual ~NameLookup() = default;
  // The host name of a dotted IPv4 address; empty when nothing is found.
  virtual std::string reverse_lookup(const std::string& address) = 0;
};

}  // namespace platform
