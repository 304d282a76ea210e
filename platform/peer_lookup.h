#pragma once
// The reverse lookup of a connection's peer, run on a worker thread so that a name server that
// never answers cannot freeze the user-interface thread. The worker and the socket that asked
// share only this answer: either may be gone first, and a worker still running when the
// plug-in stops touches nothing else.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// Turns a dotted IPv4 address into a host name, blocking; empty when there is none. Runs on the
// worker, so it may hold nothing of the thread that started it.
using NameResolver = std::function<std::string(const std::string& dotted)>;

class PeerLookup {
 public:
  // The worker's part: the answer, once.
  void finish(std::string name);
  // The socket's part: waits at most `ms` for the answer without running anything (0: only
  // looks); the name, or empty when the lookup found none or has not finished by then.
  std::string wait(std::uint32_t ms);

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::string name_;
};

// Starts `resolve(dotted)` on a std::thread of its own, left to finish alone. nullptr when no
// thread can be had.
std::shared_ptr<PeerLookup> start_peer_lookup_thread(NameResolver resolve, std::string dotted);

}  // namespace platform
