#include "platform/socket_errors.h"

#include "platform/sockets.h"

namespace platform {
namespace {

struct error_text {
  int code;
  std::string_view text;
};

// Every number a notice can show: what WinSock gives the win32 backend for a socket call or a
// name lookup, and what the posix backend's errors stand for (platform/posix/error_map.h).
constexpr error_text kErrorTexts[] = {
    {wsa::kInterrupted, "interrupted"},
    {wsa::kAccessDenied, "permission denied"},
    {wsa::kBadAddress, "bad address"},
    {wsa::kInvalidArgument, "invalid argument"},
    {wsa::kTooManySockets, "too many open sockets"},
    {wsa::kWouldBlock, "would block"},
    {wsa::kInProgress, "operation in progress"},
    {wsa::kAlready, "operation already in progress"},
    {wsa::kNotSocket, "not a socket"},
    {wsa::kDestinationRequired, "destination address required"},
    {wsa::kMessageSize, "message too long"},
    {wsa::kWrongProtocol, "wrong protocol type"},
    {wsa::kBadProtocolOption, "bad protocol option"},
    {wsa::kProtocolNotSupported, "protocol not supported"},
    {wsa::kSocketTypeNotSupported, "socket type not supported"},
    {wsa::kOperationNotSupported, "operation not supported"},
    {wsa::kProtocolFamilyNotSupported, "protocol family not supported"},
    {wsa::kAddressFamilyNotSupported, "address family not supported"},
    {wsa::kAddressInUse, "address in use"},
    {wsa::kAddressNotAvailable, "address not available"},
    {wsa::kNetworkDown, "network is down"},
    {wsa::kNetworkUnreachable, "network unreachable"},
    {wsa::kNetworkReset, "network dropped the connection"},
    {wsa::kConnectionAborted, "connection aborted"},
    {wsa::kConnectionReset, "connection reset by peer"},
    {wsa::kNoBufferSpace, "no buffer space"},
    {wsa::kAlreadyConnected, "already connected"},
    {wsa::kNotConnected, "not connected"},
    {wsa::kShutDown, "connection shut down"},
    {wsa::kTooManyReferences, "too many references"},
    {wsa::kTimedOut, "connection timed out"},
    {wsa::kConnectionRefused, "connection refused"},
    {wsa::kNameLoop, "too many levels of symbolic links"},
    {wsa::kNameTooLong, "name too long"},
    {wsa::kHostDown, "host is down"},
    {wsa::kHostUnreachable, "host unreachable"},
    {wsa::kSystemNotReady, "network subsystem not ready"},
    {wsa::kVersionNotSupported, "WinSock version not supported"},
    {wsa::kNotInitialised, "WinSock not initialised"},
    {wsa::kSystemCallFailed, "system call failed"},
    {wsa::kHostNotFound, "host not found"},
    {wsa::kTryAgain, "host not found, try again"},
    {wsa::kNoRecovery, "name server failure"},
    {wsa::kNoData, "no address for that name"},
};

int winsock_code_for(socket_condition condition) {
  switch (condition) {
    case socket_condition::would_block:
      return wsa::kWouldBlock;
    case socket_condition::invalid_argument:
      return wsa::kInvalidArgument;
    case socket_condition::address_in_use:
      return wsa::kAddressInUse;
    case socket_condition::address_not_available:
      return wsa::kAddressNotAvailable;
    case socket_condition::connection_aborted:
      return wsa::kConnectionAborted;
    case socket_condition::connection_reset:
      return wsa::kConnectionReset;
    case socket_condition::connection_refused:
      return wsa::kConnectionRefused;
    case socket_condition::host_not_found:
      return wsa::kHostNotFound;
  }
  return wsa::kSystemCallFailed;
}

class WinsockTerms final : public ErrorTerms {
 public:
  int winsock_number(int code) const override { return code; }
  int code_for(socket_condition condition) const override { return winsock_code_for(condition); }
};

}  // namespace

std::string_view ErrorTerms::text(int code) const { return wsa_error_text(winsock_number(code)); }

const ErrorTerms& winsock_terms() {
  static const WinsockTerms terms;
  return terms;
}

std::string_view wsa_error_text(int code) {
  for (const auto& entry : kErrorTexts)
    if (entry.code == code) return entry.text;
  return {};
}

}  // namespace platform
