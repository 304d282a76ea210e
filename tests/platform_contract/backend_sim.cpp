// The sim backend under the contract cases. Its clock is virtual: a case's waits and sleeps
// move it, so the cases' lower bounds on time hold exactly and cost no real time. Its INI
// files are the texts it keeps in memory, one per path.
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

std::unique_ptr<platform::Platform> make_backend(
    std::function<void(std::string_view)> report_sink) {
  return std::make_unique<ContractSim>(std::move(report_sink));
}

SystemTraits system_traits() { return {.system_sockets = false, .directories = false}; }

double process_cpu_ms() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double wall_ms() { return g_current ? static_cast<double>(g_current->elapsed()) : 0.0; }

void sleep_ms(int ms) {
  if (g_current) g_current->busy(static_cast<std::uint32_t>(ms));
}

bool file_exists(platform::Platform& p, const std::string& path) {
  return dynamic_cast<ContractSim&>(p).has_ini_file(path);
}

std::string file_text(platform::Platform& p, const std::string& path) {
  return dynamic_cast<ContractSim&>(p).ini_file(path);
}

void put_file_text(platform::Platform& p, const std::string& path, const std::string& text) {
  dynamic_cast<ContractSim&>(p).set_ini_file(path, text);
}

// Paths are only names to the sim: each case gets a prefix of its own.
std::string make_scratch_directory() {
  static int made = 0;
  return "/sim-scratch-" + std::to_string(++made);
}

void remove_scratch_directory(const std::string&) {}

std::string join_path(const std::string& dir, const std::string& name) { return dir + "/" + name; }

}  // namespace contract
