#pragma once
// Host names to addresses and back. A forward lookup runs on a short-lived worker thread so
// that a slow name server cannot freeze the user-interface thread; the worker only resolves
// and then makes a pipe readable, and the result is taken on the loop's thread.
#include <netinet/in.h>

#include <memory>
#include <mutex>
#include <string>

namespace platform::posix {

struct LookupResult {
  int error = 0;  // WinSock code; 0 when `address` holds the host's first IPv4 address
  in_addr address{};
};

// Resolves on the calling thread.
LookupResult resolve_host(const std::string& host);

class PendingLookup {
 public:
  // nullptr (errno set) when no pipe can be made.
  static std::shared_ptr<PendingLookup> start(const std::string& host);
  ~PendingLookup();
  PendingLookup(const PendingLookup&) = delete;
  PendingLookup& operator=(const PendingLookup&) = delete;

  // Readable once the result is in.
  int ready_fd() const { return pipe_[0]; }
  // False while the worker is still resolving.
  bool take(LookupResult& result);

 private:
  PendingLookup() = default;
  void finish(const LookupResult& result);

  std::mutex mutex_;
  bool done_ = false;
  LookupResult result_;
  // Both ends live as long as the last of the worker and the socket that asked, so the
  // worker never writes into a closed pipe.
  int pipe_[2] = {-1, -1};
};

// The host name of a dotted IPv4 address; empty when there is none.
std::string reverse_lookup(const std::string& dotted);
// An IPv4 address as dotted text.
std::string dotted(const in_addr& address);

}  // namespace platform::posix
