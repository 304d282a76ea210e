#pragma once
// Non-blocking TCP sockets whose events arrive as messages of the user-interface thread
// (docs/ARCHITECTURE.md, "Single thread, re-entrant").
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/component.h"

namespace platform {

// WinSock's error numbers: what the win32 and sim backends report, and what every notice
// shows, whatever the backend (platform/socket_errors.h).
namespace wsa {
constexpr int kInterrupted = 10004;                 // WSAEINTR
constexpr int kAccessDenied = 10013;                // WSAEACCES
constexpr int kBadAddress = 10014;                  // WSAEFAULT
constexpr int kInvalidArgument = 10022;             // WSAEINVAL
constexpr int kTooManySockets = 10024;              // WSAEMFILE
constexpr int kWouldBlock = 10035;                  // WSAEWOULDBLOCK
constexpr int kInProgress = 10036;                  // WSAEINPROGRESS
constexpr int kAlready = 10037;                     // WSAEALREADY
constexpr int kNotSocket = 10038;                   // WSAENOTSOCK
constexpr int kDestinationRequired = 10039;         // WSAEDESTADDRREQ
constexpr int kMessageSize = 10040;                 // WSAEMSGSIZE
constexpr int kWrongProtocol = 10041;               // WSAEPROTOTYPE
constexpr int kBadProtocolOption = 10042;           // WSAENOPROTOOPT
constexpr int kProtocolNotSupported = 10043;        // WSAEPROTONOSUPPORT
constexpr int kSocketTypeNotSupported = 10044;      // WSAESOCKTNOSUPPORT
constexpr int kOperationNotSupported = 10045;       // WSAEOPNOTSUPP
constexpr int kProtocolFamilyNotSupported = 10046;  // WSAEPFNOSUPPORT
constexpr int kAddressFamilyNotSupported = 10047;   // WSAEAFNOSUPPORT
constexpr int kAddressInUse = 10048;                // WSAEADDRINUSE
constexpr int kAddressNotAvailable = 10049;         // WSAEADDRNOTAVAIL
constexpr int kNetworkDown = 10050;                 // WSAENETDOWN
constexpr int kNetworkUnreachable = 10051;          // WSAENETUNREACH
constexpr int kNetworkReset = 10052;                // WSAENETRESET
constexpr int kConnectionAborted = 10053;           // WSAECONNABORTED
constexpr int kConnectionReset = 10054;             // WSAECONNRESET
constexpr int kNoBufferSpace = 10055;               // WSAENOBUFS
constexpr int kAlreadyConnected = 10056;            // WSAEISCONN
constexpr int kNotConnected = 10057;                // WSAENOTCONN
constexpr int kShutDown = 10058;                    // WSAESHUTDOWN
constexpr int kTooManyReferences = 10059;           // WSAETOOMANYREFS
constexpr int kTimedOut = 10060;                    // WSAETIMEDOUT
constexpr int kConnectionRefused = 10061;           // WSAECONNREFUSED
constexpr int kNameLoop = 10062;                    // WSAELOOP
constexpr int kNameTooLong = 10063;                 // WSAENAMETOOLONG
constexpr int kHostDown = 10064;                    // WSAEHOSTDOWN
constexpr int kHostUnreachable = 10065;             // WSAEHOSTUNREACH
constexpr int kSystemNotReady = 10091;              // WSASYSNOTREADY
constexpr int kVersionNotSupported = 10092;         // WSAVERNOTSUPPORTED
constexpr int kNotInitialised = 10093;              // WSANOTINITIALISED
constexpr int kSystemCallFailed = 10107;            // WSASYSCALLFAILURE
constexpr int kHostNotFound = 11001;                // WSAHOST_NOT_FOUND
constexpr int kTryAgain = 11002;                    // WSATRY_AGAIN
constexpr int kNoRecovery = 11003;                  // WSANO_RECOVERY
constexpr int kNoData = 11004;                      // WSANO_DATA
}  // namespace wsa

// What the socket layer throws when the program asks for something it refuses (a new host or
// port while open, a port that cannot be bound). It reaches the event boundary, which reports it.
class SocketError : public std::runtime_error {
 public:
  // `code` is in the backend's terms (Platform::error_terms()).
  SocketError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// The TOC side: one outgoing connection.
class ClientSocket : public Component {
 public:
  std::function<void()> on_connect;
  std::function<void()> on_read;
  std::function<void()> on_disconnect;
  // `code` is in the backend's terms (Platform::error_terms()). The handler may set it to 0
  // to mark the error handled.
  std::function<void(int& code)> on_error;

  // Refused with SocketError while the socket is open (connecting or active) unless the value
  // equals the current one.
  virtual void set_host(const std::string& host) = 0;
  virtual std::string host() const = 0;
  virtual void set_port(int port) = 0;
  virtual int port() const = 0;

  // Starts a non-blocking connect, name resolution included; does nothing while connecting or
  // active. Failures arrive later as an error event (refused: 10061, no such host: 11001).
  virtual void open() = 0;
  // Active closes run the disconnect handler at once, nested inside close(), just as a close
  // by the peer would; closing a socket that is still connecting abandons it quietly.
  virtual void close() = 0;
  // From the connect event until the disconnect event.
  virtual bool active() const = 0;
  // Being opened: name lookup or connect in progress, not yet active.
  virtual bool connecting() const = 0;

  // Everything received and not read yet (empty when nothing waits).
  virtual std::string receive_all() = 0;
  // Queues the bytes for sending; nothing is lost while the connection lives. Does nothing
  // when the socket is not active.
  virtual void send(std::string_view bytes) = 0;
  // The peer's IPv4 address as dotted text; empty when not connected.
  virtual std::string peer_address() const = 0;
  // The peer's host name, from a reverse lookup of its address that starts off the thread as
  // soon as the address is known, while the connect is still under way. Waits at most
  // `wait_ms` for the lookup to finish, running no handler meanwhile (the thread is blocked,
  // so keep it short; 0 only looks). Empty when the lookup found no name, has not finished in
  // time, or there is no peer. Still given while the disconnect handler runs.
  virtual std::string peer_name(std::uint32_t wait_ms) = 0;
};

// Whose program is at the client's end of an accepted connection, as the system tells it.
struct PeerOwner {
  enum class Kind {
    same_user,   // the user this program runs as
    other_user,  // another user of this machine
    unknown,     // the system names no owner (another network namespace, a process gone)
    // Under wine only: the table of connections names no owner, as for a client that runs
    // outside wine (a native program of the machine wine runs on).
    unlisted_under_wine,
  };
  Kind kind = Kind::unknown;
  // Who it is, for the log: "uid 65534", "process 4242 (S-1-5-21-...)"; empty when unknown.
  std::string who;
};

// The most a client connection holds queued for a client that does not read.
inline constexpr std::size_t kClientSendQueueCap = 8 * 1024 * 1024;

// One accepted connection of a ListenSocket. The listener owns it; a reference handed to a
// handler stays valid until that handler returns, even when the connection closes meanwhile.
// A close by the client comes after every byte it sent before: once the program has taken them
// (receive_all), the next message processing delivers it (the connection stops counting, the
// client-closed handler runs), even a pumped wait inside that connection's read handler.
class ServerConnection {
 public:
  virtual ~ServerConnection() = default;
  virtual std::string peer_address() const = 0;
  // Asked of the system each time, while the client's end is still there (at its accept).
  virtual PeerOwner peer_owner() const = 0;
  virtual std::string receive_all() = 0;
  // Queues what the system does not take at once. A client that stops reading must not make
  // the queue grow without end: once what waits is past kClientSendQueueCap, the connection
  // ends there as if the client had closed it (it stops counting, the client-closed handler
  // runs inside this call), and what waited goes with it.
  virtual void send(std::string_view bytes) = 0;
  // The bytes handed to send() that the system has not taken yet: what waits for the client to
  // read. A sender that keeps this small never meets kClientSendQueueCap.
  virtual std::size_t queued() const = 0;
  // Closes the connection: it stops counting at once, and the client-closed handler runs.
  virtual void close() = 0;
  virtual bool closed() const = 0;
};

// The IRC side: listens on 127.0.0.1 only. Peers from other loopback addresses (127.x)
// still reach it; no other machine does.
class ListenSocket : public Component {
 public:
  // A new connection was accepted; it already counts in connection_count().
  std::function<void(ServerConnection&)> on_accept;
  std::function<void(ServerConnection&)> on_client_read;
  std::function<void(ServerConnection&)> on_client_closed;

  // Refused with SocketError while open unless the value equals the current one.
  virtual void set_port(int port) = 0;
  virtual int port() const = 0;
  // Binds with address reuse and listens; throws SocketError when it cannot.
  virtual void open() = 0;
  // Drops every client connection without running any handler.
  virtual void close() = 0;
  virtual bool is_open() const = 0;
  // The port actually bound while open: the system's choice when port() is 0. 0 when closed.
  virtual int bound_port() const = 0;

  virtual std::size_t connection_count() const = 0;
  virtual ServerConnection& connection(std::size_t index) = 0;
};

}  // namespace platform
