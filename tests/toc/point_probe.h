#pragma once
// Stands between the gateway and its sim backend and counts every time the gateway lets
// messages run; at the chosen count it runs a test's action right there, as if that event
// had just been delivered. Everything else goes straight through to the sim.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sim/sim_platform.h"

namespace toc_test {

class PointProbe : public platform::Platform {
 public:
  explicit PointProbe(platform::sim::SimPlatform& sim) : sim_(sim) {}

  int points = 0;
  int fire_at = 0;  // 0: never
  std::function<void()> action;

  void process_messages() override {
    ++points;
    if (points == fire_at && action) sim_.guarded(action);
    sim_.process_messages();
  }
  void wait_for_message(std::uint32_t timeout_ms) override { sim_.wait_for_message(timeout_ms); }
  std::uint32_t tick_count() override { return sim_.tick_count(); }
  std::string local_time_text() override { return sim_.local_time_text(); }
  int random_int(int lo, int hi) override { return sim_.random_int(lo, hi); }
  std::unique_ptr<platform::Timer> create_timer() override { return sim_.create_timer(); }
  std::unique_ptr<platform::ClientSocket> create_client_socket() override {
    return sim_.create_client_socket();
  }
  std::unique_ptr<platform::ListenSocket> create_listen_socket() override {
    return sim_.create_listen_socket();
  }
  platform::WindowManager& windows() override { return sim_.windows(); }
  std::string reverse_lookup(const std::string& address) override {
    return sim_.reverse_lookup(address);
  }
  std::string ini_read(const std::string& path, const std::string& section,
                       const std::string& key, const std::string& default_value) override {
    return sim_.ini_read(path, section, key, default_value);
  }
  void ini_write(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& value) override {
    sim_.ini_write(path, section, key, value);
  }
  void report_error(std::string_view message) override { sim_.report_error(message); }

 private:
  platform::sim::SimPlatform& sim_;
};

}  // namespace toc_test
