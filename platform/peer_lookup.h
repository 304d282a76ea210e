#pragma once
// The reverse lookup of a connection's peer, run off the thread so that a name server that
// never answers cannot freeze the user-interface thread. The socket that asked keeps only the
// answer it may wait for; however the backend runs the lookup, either side may be gone first.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Turns a dotted IPv4 address into a host name, blocking; empty when there is none. Runs on a
// worker thread, so it may hold nothing of the thread that started it.
using NameResolver = std::function<std::string(const std::string& dotted)>;

class PeerLookup {
 public:
  virtual ~PeerLookup() = default;
  // Waits at most `ms` for the answer without running any handler (0: only looks); the name,
  // or empty when the lookup found none or has not finished by then.
  virtual std::string wait(std::uint32_t ms) = 0;
};

// Starts `resolve(dotted)` on a std::thread of its own, left to finish alone: only for code
// that is never unloaded while the thread may still run. nullptr when no thread can be had.
std::shared_ptr<PeerLookup> start_peer_lookup_thread(NameResolver resolve, std::string dotted);

}  // namespace platform
