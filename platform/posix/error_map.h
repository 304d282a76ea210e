#pragma once
// System error numbers in WinSock's terms, so that a notice shows the same code on every
// backend.
namespace platform::posix {

// The WinSock code nearest to a socket call's errno.
int wsa_from_errno(int err);
// The WinSock code for a failed getaddrinfo() (its EAI_* result).
// `sys_errno` is errno as it stood right after the call, for EAI_SYSTEM.
int wsa_from_lookup(int gai_error, int sys_errno);

}  // namespace platform::posix
