// The real backends' clock for the contract cases: the system's steady clock and real sleeps.
#include <chrono>
#include <thread>

#include "fixture.h"

namespace contract {

double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace contract
