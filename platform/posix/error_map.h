#pragma once
// The posix backend reports errno values, and the resolver's EAI_* codes (negative) for a name
// that gave no address; what a notice shows for each is the WinSock number nearest to it, so
// that a notice shows the same code on every backend.
#include "platform/socket_errors.h"

namespace platform::posix {

// The WinSock code nearest to a socket call's errno.
int wsa_from_errno(int err);
// The WinSock code for a failed getaddrinfo() (its EAI_* result).
// `sys_errno` is errno as it stood right after the call, for EAI_SYSTEM.
int wsa_from_lookup(int gai_error, int sys_errno);
// What the backend reports for a failed getaddrinfo(): errno for EAI_SYSTEM when it is set,
// the EAI_* code otherwise.
int lookup_code(int gai_error, int sys_errno);

// The backend's terms: errno values and EAI_* codes.
const ErrorTerms& posix_terms();

}  // namespace platform::posix
