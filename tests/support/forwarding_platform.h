#pragma once
// A platform that hands every call to another one: the base of the test platforms that stand
// between the gateway and its sim backend to watch or act at chosen calls (override those,
// call the base for the rest).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace test_support {

class ForwardingPlatform : public platform::Platform {
 public:
  explicit ForwardingPlatform(platform::Platform& target) : target_(target) {}

  void process_messages() override { target_.process_messages(); }
  void wait_for_message(std::uint32_t timeout_ms) override { target_.wait_for_message(timeout_ms); }
  std::uint32_t tick_count() override { return target_.tick_count(); }
  std::string local_time_text() override { return target_.local_time_text(); }
  std::int64_t utc_now_ms() override { return target_.utc_now_ms(); }
  int random_int(int lo, int hi) override { return target_.random_int(lo, hi); }
  std::unique_ptr<platform::Timer> create_timer() override { return target_.create_timer(); }
  std::unique_ptr<platform::ClientSocket> create_client_socket() override {
    return target_.create_client_socket();
  }
  std::unique_ptr<platform::ListenSocket> create_listen_socket() override {
    return target_.create_listen_socket();
  }
  std::unique_ptr<platform::Bitmap> load_bitmap(const std::string& name,
                                                std::span<const std::uint8_t> embedded) override {
    return target_.load_bitmap(name, embedded);
  }
  platform::IniStore& ini() override { return target_.ini(); }
  platform::NameLookup& names() override { return target_.names(); }
  platform::PageUi& page_ui() override { return target_.page_ui(); }
  void release_page_ui() override { target_.release_page_ui(); }
  const platform::ErrorTerms& error_terms() const override { return target_.error_terms(); }
  void report_error(std::string_view message) override { target_.report_error(message); }

 protected:
  platform::Platform& target_;
};

}  // namespace test_support
