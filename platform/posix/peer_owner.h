#pragma once
// Who runs the program at the far end of a loopback connection, from the kernel's tables of
// TCP sockets (/proc/net/tcp and tcp6): the row whose local end is the peer's address and
// port and whose remote end is ours names the uid that owns the peer's socket, as identd
// reads it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/sockets.h"

namespace platform::posix {

// One end of an IPv4 connection: the address as the kernel stores it (network byte order,
// as in sockaddr_in) and the port in host order.
struct TcpEnd {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

// The uid of the socket at `local` connected to `remote`, from the text of one table
// (`v6` for tcp6, whose IPv4 peers show as ::ffff:a.b.c.d). Nothing when no live socket has
// that row: a row left by a process that has gone (inode 0) names no owner.
std::optional<unsigned> tcp_socket_uid(std::string_view table, bool v6, TcpEnd local,
                                       TcpEnd remote);

// The owner of the far end of the connected socket `fd`, compared with this process's
// effective uid.
PeerOwner peer_owner_of(int fd);

}  // namespace platform::posix
