#pragma once
// What a socket error means. Each backend reports errors in its own terms (errno and the
// resolver's codes on posix, WinSock's numbers on win32 and in the sim); its ErrorTerms say
// what one means where shared code must decide, and which WinSock number and words a notice
// shows for it, so that a notice reads the same on every backend.
#include <string_view>

namespace platform {

// The errors shared code tells apart or reports itself.
enum class socket_condition {
  would_block,
  invalid_argument,
  address_in_use,
  address_not_available,
  connection_aborted,
  connection_reset,
  connection_refused,
  host_not_found,
};

class ErrorTerms {
 public:
  virtual ~ErrorTerms() = default;
  // The WinSock number a notice shows for the backend's `code` (0 for 0).
  virtual int winsock_number(int code) const = 0;
  // The backend's own code for `condition`, for what shared code reports.
  virtual int code_for(socket_condition condition) const = 0;
  // Whether the backend's `code` is `condition`.
  bool means(int code, socket_condition condition) const {
    return code != 0 && winsock_number(code) == winsock_number(code_for(condition));
  }
  // The words for the backend's `code`: "connection refused" ...; empty when unknown.
  std::string_view text(int code) const;
};

// WinSock's own numbers, as the win32 and sim backends report them.
const ErrorTerms& winsock_terms();

// "connection refused" for 10061, "host not found" for 11001 ...; empty for a number the
// table does not know.
std::string_view wsa_error_text(int code);

}  // namespace platform
