#include "platform/socket_errors.h"

#include "platform/sockets.h"

namespace platform {
namespace {

struct error_text {
  int code;
  std::string_view text;
};

// Every number a backend reports: the posix backend's map from errno and from the resolver,
// and what WinSock itself gives the win32 backend for a socket call or a name lookup.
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

}  // namespace

std::string_view wsa_error_text(int code) {
  for (const auto& entry : kErrorTexts)
    if (entry.code == code) return entry.text;
  return {};
}

}  // namespace platform
