#include "platform/peer_lookup.h"

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

void PeerLookup::finish(std::string name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (done_) return;
    name_ = std::move(name);
    done_ = true;
  }
  done_cv_.notify_all();
}

std::string PeerLookup::wait(std::uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!done_ && ms > 0) done_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; });
  return done_ ? name_ : std::string();
}

std::shared_ptr<PeerLookup> start_peer_lookup_thread(NameResolver resolve, std::string dotted) {
  auto lookup = std::make_shared<PeerLookup>();
  try {
    std::thread([lookup, resolve = std::move(resolve), dotted = std::move(dotted)] {
      std::string name;
      try {
        name = resolve(dotted);
      } catch (...) {
        // Nothing found, as far as the socket is concerned.
      }
      lookup->finish(std::move(name));
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return lookup;
}

}  // namespace platform
