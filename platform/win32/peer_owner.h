#pragma once
// Who runs the program at the far end of a loopback connection on Windows: the table of TCP
// connections names the process that owns the peer's end (GetExtendedTcpTable with owner
// process ids), and that process's token names its user, compared with ours by SID.
//
// Wine keeps its own table: a client that runs outside wine (a native program of the machine
// wine runs on) has no owner in it, and the wine of Debian 12 names none even for its own
// programs. That case is told apart so the caller can accept it; on Windows itself the table
// names the owner of every loopback connection.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/sockets.h"

namespace platform::win32 {

// One end of an IPv4 connection: the address in network byte order (as in sockaddr_in), the
// port in host order.
struct TcpEnd {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

// The system calls the decision is made of, one step each, so that a test can play them.
class OwnerLookup {
 public:
  virtual ~OwnerLookup() = default;
  // The process that owns the connection whose local end is `local` and remote end `remote`;
  // nothing when no row names one.
  virtual std::optional<std::uint32_t> connection_owner(TcpEnd local, TcpEnd remote) = 0;
  virtual std::uint32_t own_process() = 0;
  // The user's SID as text, of a process, or of this one; nothing when its token cannot be read.
  virtual std::optional<std::string> process_user(std::uint32_t process) = 0;
  virtual std::optional<std::string> own_user() = 0;
  virtual bool under_wine() = 0;
};

// The owner of the peer's end of our connection from `ours` to `peer`.
PeerOwner decide_peer_owner(OwnerLookup& lookup, TcpEnd peer, TcpEnd ours);

// The lookup the listener uses: the system's, unless a test put its own in its place
// (nullptr puts the system's back).
OwnerLookup& owner_lookup();
void set_owner_lookup(OwnerLookup* lookup);

}  // namespace platform::win32
