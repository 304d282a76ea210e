#include "platform/posix/error_map.h"

#include <netdb.h>

#include <cerrno>

#include "platform/sockets.h"

namespace platform::posix {

int wsa_from_errno(int err) {
  switch (err) {
    case 0:
      return 0;
    case EINTR:
      return wsa::kInterrupted;
    case EACCES:
    case EPERM:
      return wsa::kAccessDenied;
    case EFAULT:
      return wsa::kBadAddress;
    case EINVAL:
      return wsa::kInvalidArgument;
    case EMFILE:
    case ENFILE:
      return wsa::kTooManySockets;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN:
      return wsa::kWouldBlock;
    case EINPROGRESS:
      return wsa::kInProgress;
    case EALREADY:
      return wsa::kAlready;
    case ENOTSOCK:
    case EBADF:
      return wsa::kNotSocket;
    case EDESTADDRREQ:
      return wsa::kDestinationRequired;
    case EMSGSIZE:
      return wsa::kMessageSize;
    case EPROTOTYPE:
      return wsa::kWrongProtocol;
    case ENOPROTOOPT:
      return wsa::kBadProtocolOption;
    case EPROTONOSUPPORT:
      return wsa::kProtocolNotSupported;
#ifdef ESOCKTNOSUPPORT
    case ESOCKTNOSUPPORT:
      return wsa::kSocketTypeNotSupported;
#endif
#if defined(ENOTSUP) && ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case EOPNOTSUPP:
      return wsa::kOperationNotSupported;
#ifdef EPFNOSUPPORT
    case EPFNOSUPPORT:
      return wsa::kProtocolFamilyNotSupported;
#endif
    case EAFNOSUPPORT:
      return wsa::kAddressFamilyNotSupported;
    case EADDRINUSE:
      return wsa::kAddressInUse;
    case EADDRNOTAVAIL:
      return wsa::kAddressNotAvailable;
    case ENETDOWN:
      return wsa::kNetworkDown;
    case ENETUNREACH:
      return wsa::kNetworkUnreachable;
    case ENETRESET:
      return wsa::kNetworkReset;
    case ECONNABORTED:
      return wsa::kConnectionAborted;
    // Writing to a connection the peer has reset: WinSock reports the reset.
    case EPIPE:
    case ECONNRESET:
      return wsa::kConnectionReset;
    case ENOBUFS:
    case ENOMEM:
      return wsa::kNoBufferSpace;
    case EISCONN:
      return wsa::kAlreadyConnected;
    case ENOTCONN:
      return wsa::kNotConnected;
#ifdef ESHUTDOWN
    case ESHUTDOWN:
      return wsa::kShutDown;
#endif
    case ETIMEDOUT:
      return wsa::kTimedOut;
    case ECONNREFUSED:
      return wsa::kConnectionRefused;
    case ELOOP:
      return wsa::kNameLoop;
    case ENAMETOOLONG:
      return wsa::kNameTooLong;
#ifdef EHOSTDOWN
    case EHOSTDOWN:
      return wsa::kHostDown;
#endif
    case EHOSTUNREACH:
      return wsa::kHostUnreachable;
    case EIO:
      return wsa::kNetworkDown;
    default:
      return wsa::kSystemCallFailed;  // nothing nearer
  }
}

int wsa_from_lookup(int gai_error, int sys_errno) {
  switch (gai_error) {
    case 0:
      return 0;
    case EAI_SYSTEM:
      return sys_errno ? wsa_from_errno(sys_errno) : wsa::kHostNotFound;
    case EAI_MEMORY:
      return wsa::kNoBufferSpace;
    // Whatever else went wrong, the name did not give an address: WinSock says "host not
    // found" for all of it, and so do we.
    default:
      return wsa::kHostNotFound;
  }
}

int lookup_code(int gai_error, int sys_errno) {
  if (gai_error == EAI_SYSTEM && sys_errno != 0) return sys_errno;
  return gai_error;
}

namespace {

// errno values are positive, the resolver's codes negative: one number tells which it is.
static_assert(EAI_NONAME < 0 && EAI_SYSTEM < 0 && EAI_MEMORY < 0 && EAI_AGAIN < 0);

class PosixTerms final : public ErrorTerms {
 public:
  int winsock_number(int code) const override {
    return code < 0 ? wsa_from_lookup(code, 0) : wsa_from_errno(code);
  }
  int code_for(socket_condition condition) const override {
    switch (condition) {
      case socket_condition::would_block:
        return EWOULDBLOCK;
      case socket_condition::invalid_argument:
        return EINVAL;
      case socket_condition::address_in_use:
        return EADDRINUSE;
      case socket_condition::address_not_available:
        return EADDRNOTAVAIL;
      case socket_condition::connection_aborted:
        return ECONNABORTED;
      case socket_condition::connection_reset:
        return ECONNRESET;
      case socket_condition::connection_refused:
        return ECONNREFUSED;
      case socket_condition::host_not_found:
        return EAI_NONAME;
    }
    return EIO;
  }
};

}  // namespace

const ErrorTerms& posix_terms() {
  static const PosixTerms terms;
  return terms;
}

}  // namespace platform::posix
