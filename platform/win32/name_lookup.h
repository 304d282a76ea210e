#pragma once
// WinSock's start-up and the name functions of the win32 backend.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace platform::win32 {

// Starts WinSock the first time it is needed (never at load time: that runs under the loader
// lock) and keeps it for the life of the process; WSACleanup is never called, since the last
// user may go away inside DllMain. 0 when WinSock is ready, else its error code.
int winsock_ready();

// True and `address` set when `text` is a dotted IPv4 address, as inet_pton reads one.
bool parse_dotted(const std::string& text, in_addr& address);
std::string dotted(const in_addr& address);

// The WinSock code an asynchronous lookup's failure is reported with: whatever the reason,
// the name gave no address, and that is "host not found" (out of memory excepted).
int lookup_error(int code);

// The host name of a dotted IPv4 address; empty when there is none.
std::string reverse_lookup(const std::string& address);

}  // namespace platform::win32
