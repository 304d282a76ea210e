#include "platform/posix/name_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/posix/error_map.h"
#include "platform/posix/stream.h"

namespace platform::posix {

LookupResult resolve_host(const std::string& host) {
  LookupResult result;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
  const int sys_errno = errno;
  if (rc != 0) {
    result.error = lookup_code(rc, sys_errno);
    return result;
  }
  result.error = EAI_NONAME;
  for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET && ai->ai_addr) {
      sockaddr_in sin;
      std::memcpy(&sin, ai->ai_addr, sizeof sin);
      result.address = sin.sin_addr;
      result.error = 0;
      break;
    }
  }
  ::freeaddrinfo(list);
  return result;
}

std::shared_ptr<PendingLookup> PendingLookup::start(const std::string& host) {
  std::shared_ptr<PendingLookup> lookup(new PendingLookup);
  if (::pipe(lookup->pipe_) != 0) return nullptr;
  if (!make_nonblocking(lookup->pipe_[0]) || !make_nonblocking(lookup->pipe_[1])) return nullptr;
  try {
    std::thread([lookup, host] { lookup->finish(resolve_host(host)); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: resolve here rather than fail the open.
    lookup->finish(resolve_host(host));
  }
  return lookup;
}

PendingLookup::~PendingLookup() {
  for (int fd : pipe_)
    if (fd >= 0) ::close(fd);
}

void PendingLookup::finish(const LookupResult& result) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = result;
    done_ = true;
  }
  const char byte = 1;
  while (::write(pipe_[1], &byte, 1) < 0 && errno == EINTR) {
  }
}

bool PendingLookup::take(LookupResult& result) {
  char buf[16];
  while (::read(pipe_[0], buf, sizeof buf) > 0) {
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!done_) return false;
  result = result_;
  return true;
}

std::string dotted(const in_addr& address) {
  char buf[INET_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET, &address, buf, sizeof buf)) return {};
  return buf;
}

std::string reverse_lookup(const std::string& address) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  if (::inet_pton(AF_INET, address.c_str(), &sin.sin_addr) != 1) return {};
  char host[NI_MAXHOST] = {};
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&sin), sizeof sin, host, sizeof host, nullptr,
                    0, NI_NAMEREQD) != 0)
    return {};
  return host;
}

}  // namespace platform::posix
