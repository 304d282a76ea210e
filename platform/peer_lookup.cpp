#include "platform/peer_lookup.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {
namespace {

// What the worker and the socket share: the worker may outlive the socket, and the reverse.
class ThreadPeerLookup final : public PeerLookup {
 public:
  // The worker's part: the answer, once.
  void finish(std::string name);
  std::string wait(std::uint32_t ms) override;

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::string name_;
};

void ThreadPeerLookup::finish(std::string name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (done_) return;
    name_ = std::move(name);
    done_ = true;
  }
  done_cv_.notify_all();
}

std::string ThreadPeerLookup::wait(std::uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!done_ && ms > 0)
    done_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; });
  return done_ ? name_ : std::string();
}

}  // namespace

std::shared_ptr<PeerLookup> start_peer_lookup_thread(NameResolver resolve, std::string dotted) {
  auto lookup = std::make_shared<ThreadPeerLookup>();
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
