#pragma once
// What each WinSock error number means, in a few words, for the notices that show a socket
// error. Every backend reports its errors as these numbers (see platform/sockets.h), so one
// table serves them all and a notice reads the same everywhere.
#include <string_view>

namespace platform {

// "connection refused" for 10061, "host not found" for 11001 ...; empty for a number the
// table does not know.
std::string_view wsa_error_text(int code);

}  // namespace platform
