// The sim backend under the contract cases. Its clock is virtual: a case's waits and sleeps
// move it, so the cases' lower bounds on time hold exactly and cost no real time.
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "backend.h"
#include "fixture.h"
#include "platform/sim/sim_platform.h"

namespace contract {
namespace {

// The platform of the running case; the cases make one at a time.
class ContractSim;
ContractSim* g_current = nullptr;

class ContractSim : public platform::sim::SimPlatform {
 public:
  explicit ContractSim(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {
    // As a machine's resolver names its loopback address.
    set_reverse_lookup("127.0.0.1", "localhost");
    g_current = this;
  }
  ~ContractSim() override {
    if (g_current == this) g_current = nullptr;
  }
  void report_error(std::string_view message) override {
    SimPlatform::report_error(message);
    sink_(message);
  }

 private:
  std::function<void(std::string_view)> sink_;
};

}  // namespace

std::unique_ptr<platform::Platform> make_backend(std::function<void(std::string_view)> report_sink) {
  return std::make_unique<ContractSim>(std::move(report_sink));
}

SystemTraits system_traits() { return {.system_sockets = false}; }

double process_cpu_ms() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double wall_ms() { return g_current ? static_cast<double>(g_current->elapsed()) : 0.0; }

void sleep_ms(int ms) {
  if (g_current) g_current->busy(static_cast<std::uint32_t>(ms));
}

}  // namespace contract
