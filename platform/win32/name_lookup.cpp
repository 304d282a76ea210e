#include "platform/win32/name_lookup.h"

#include <windows.h>

#include "platform/sockets.h"

namespace platform::win32 {

int winsock_ready() {
  static int status = -1;
  if (status == 0) return 0;
  WSADATA data{};
  status = ::WSAStartup(MAKEWORD(2, 2), &data);
  return status;
}

bool parse_dotted(const std::string& text, in_addr& address) {
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

std::string dotted(const in_addr& address) {
  char buf[INET_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET, &address, buf, sizeof buf)) return {};
  return buf;
}

int lookup_error(int code) {
  if (code == 0) return 0;
  if (code == WSAENOBUFS) return wsa::kNoBufferSpace;
  return wsa::kHostNotFound;
}

std::string reverse_lookup(const std::string& address) {
  if (winsock_ready() != 0) return {};
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  if (!parse_dotted(address, sin.sin_addr)) return {};
  char host[NI_MAXHOST] = {};
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&sin), sizeof sin, host, sizeof host, nullptr,
                    0, NI_NAMEREQD) != 0)
    return {};
  return host;
}

}  // namespace platform::win32
