// What the host program prints of the plug-in's requests: text from outside stays on its line.
#include "host/host_requests.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "plugin/host_records.h"

namespace {

struct PrintCase {
  const char* name;
  std::string text;
  std::string shown;
};
void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

const PrintCase kPrintCases[] = {
    {"plain", "Gate-link - Connected to AIM as Bob", "Gate-link - Connected to AIM as Bob"},
    {"crlf_from_a_nick", "Gate-link - Connected to AIM as Bob\r\ntray alert: forged",
     "Gate-link - Connected to AIM as Bob\\x0d\\x0atray alert: forged"},
    {"escape_and_del", "a\x1b[2Jb\x7f", "a\\x1b[2Jb\\x7f"},
    {"tab_and_bell", "a\tb\x07", "a\\x09b\\x07"},
    {"eight_bit_and_backslash_kept", "C:\\dir \xe9", "C:\\dir \xe9"},
};

class HostPrints : public ::testing::TestWithParam<PrintCase> {};

TEST_P(HostPrints, TrayAlertAndTraceLinesEscapeControlBytes) {
  const auto& c = GetParam();
  host::HostState& state = host::host_state();
  const bool trace = state.trace;
  state.trace = true;
  TSystrayAlertRecord record{};
  record.size = sizeof record;
  record.text = c.text.c_str();
  ::testing::internal::CaptureStderr();
  host::host_callback("guid", "systraySetAlert", &record);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  state.trace = trace;
  EXPECT_EQ(printed,
            "request: systraySetAlert text=\"" + c.shown + "\"\ntray alert: " + c.shown + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, HostPrints, ::testing::ValuesIn(kPrintCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostPrintsRequests, PageNameAndRequestNameAreEscapedToo) {
  host::HostState& state = host::host_state();
  const bool trace = state.trace;
  state.trace = true;
  TPrefsInitRecord record{};
  record.size = sizeof record;
  record.top_name = "Page\nrequest: x";
  ::testing::internal::CaptureStderr();
  host::host_callback("guid", "prefsInitialize", &record);
  host::host_callback("guid", "odd\r\nname", nullptr);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  state.trace = trace;
  EXPECT_EQ(printed, "request: prefsInitialize option=" + std::to_string(record.option) +
                         " top_name=\"Page\\x0arequest: x\" sub_pages=0\n"
                         "request: odd\\x0d\\x0aname\n");
  EXPECT_EQ(state.registered_page, "Page\nrequest: x") << "kept as it came; only printing escapes";
}

}  // namespace
