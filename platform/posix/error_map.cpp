#include "platform/posix/error_map.h"

#include <netdb.h>

#include <cerrno>

#include "platform/sockets.h"

namespace platform::posix {

int wsa_from_errno(int err) {
  switch (err) {
    case 0: return 0;
    case EINTR: return wsa::kInterrupted;
    case EACCES:
    case EPERM: return wsa::kAccessDenied;
    case EFAULT: return 10014;  // WSAEFAULT
    case EINVAL: return wsa::kInvalidArgument;
    case EMFILE:
    case ENFILE: return wsa::kTooManySockets;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN: return wsa::kWouldBlock;
    case EINPROGRESS: return 10036;  // WSAEINPROGRESS
    case EALREADY: return 10037;     // WSAEALREADY
    case ENOTSOCK:
    case EBADF: return 10038;       // WSAENOTSOCK
    case EDESTADDRREQ: return 10039;  // WSAEDESTADDRREQ
    case EMSGSIZE: return wsa::kMessageSize;
    case EPROTOTYPE: return 10041;       // WSAEPROTOTYPE
    case ENOPROTOOPT: return 10042;      // WSAENOPROTOOPT
    case EPROTONOSUPPORT: return 10043;  // WSAEPROTONOSUPPORT
#ifdef ESOCKTNOSUPPORT
    case ESOCKTNOSUPPORT: return 10044;  // WSAESOCKTNOSUPPORT
#endif
#if defined(ENOTSUP) && ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case EOPNOTSUPP: return 10045;  // WSAEOPNOTSUPP
#ifdef EPFNOSUPPORT
    case EPFNOSUPPORT: return 10046;  // WSAEPFNOSUPPORT
#endif
    case EAFNOSUPPORT: return 10047;  // WSAEAFNOSUPPORT
    case EADDRINUSE: return wsa::kAddressInUse;
    case EADDRNOTAVAIL: return wsa::kAddressNotAvailable;
    case ENETDOWN: return wsa::kNetworkDown;
    case ENETUNREACH: return wsa::kNetworkUnreachable;
    case ENETRESET: return 10052;  // WSAENETRESET
    case ECONNABORTED: return wsa::kConnectionAborted;
    // Writing to a connection the peer has reset: WinSock reports the reset.
    case EPIPE:
    case ECONNRESET: return wsa::kConnectionReset;
    case ENOBUFS:
    case ENOMEM: return wsa::kNoBufferSpace;
    case EISCONN: return 10056;  // WSAEISCONN
    case ENOTCONN: return wsa::kNotConnected;
#ifdef ESHUTDOWN
    case ESHUTDOWN: return 10058;  // WSAESHUTDOWN
#endif
    case ETIMEDOUT: return wsa::kTimedOut;
    case ECONNREFUSED: return wsa::kConnectionRefused;
    case ELOOP: return 10062;         // WSAELOOP
    case ENAMETOOLONG: return 10063;  // WSAENAMETOOLONG
#ifdef EHOSTDOWN
    case EHOSTDOWN: return wsa::kHostDown;
#endif
    case EHOSTUNREACH: return wsa::kHostUnreachable;
    case EIO: return wsa::kNetworkDown;
    default: return 10107;  // WSASYSCALLFAILURE: nothing nearer
  }
}

int wsa_from_lookup(int gai_error, int sys_errno) {
  switch (gai_error) {
    case 0: return 0;
    case EAI_SYSTEM: return sys_errno ? wsa_from_errno(sys_errno) : wsa::kHostNotFound;
    case EAI_MEMORY: return wsa::kNoBufferSpace;
    // Whatever else went wrong, the name did not give an address: WinSock says "host not
    // found" for all of it, and so do we.
    default: return wsa::kHostNotFound;
  }
}

}  // namespace platform::posix
