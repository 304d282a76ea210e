// The owner of a loopback client's end on Windows: the decision from the table of connections
// and the processes' users, played by a fake lookup; and the system's own lookup for a client
// of this very process, through the listener.
#include <winsock2.h>
#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/peer_owner.h"
#include "win32_fixture.h"

namespace {

using platform::PeerOwner;
using platform::win32::OwnerLookup;
using platform::win32::TcpEnd;

constexpr std::uint32_t kMe = 100;
const std::string kMySid = "S-1-5-21-1-2-3-1001";

// The table has one row, owned by `owner` (none: no row); `users` are the processes' SIDs.
class FakeLookup final : public OwnerLookup {
 public:
  std::optional<std::uint32_t> owner;
  std::map<std::uint32_t, std::string> users{{kMe, kMySid}};
  bool wine = false;
  TcpEnd asked_local{}, asked_remote{};

  std::optional<std::uint32_t> connection_owner(TcpEnd local, TcpEnd remote) override {
    asked_local = local;
    asked_remote = remote;
    return owner;
  }
  std::uint32_t own_process() override { return kMe; }
  std::optional<std::string> process_user(std::uint32_t process) override {
    const auto found = users.find(process);
    return found == users.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  std::optional<std::string> own_user() override { return process_user(kMe); }
  bool under_wine() override { return wine; }
};

struct DecisionCase {
  const char* name;
  std::optional<std::uint32_t> owner;
  std::map<std::uint32_t, std::string> more_users;
  bool wine;
  PeerOwner::Kind kind;
  const char* who;
};
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

const DecisionCase kDecisionCases[] = {
    {"this_process", kMe, {}, false, PeerOwner::Kind::same_user, "process 100 (this one)"},
    {"another_process_of_this_user",
     200,
     {{200, kMySid}},
     false,
     PeerOwner::Kind::same_user,
     "process 200 (S-1-5-21-1-2-3-1001)"},
    {"a_process_of_another_user",
     300,
     {{300, "S-1-5-21-1-2-3-1002"}},
     false,
     PeerOwner::Kind::other_user,
     "process 300 (S-1-5-21-1-2-3-1002)"},
    {"a_process_whose_user_cannot_be_read",
     400,
     {},
     false,
     PeerOwner::Kind::unknown,
     "process 400 (its user cannot be read)"},
    {"no_row_on_windows", std::nullopt, {}, false, PeerOwner::Kind::unknown, ""},
    // Wine's table holds only wine's own processes: a native client of the machine is in none.
    {"no_row_under_wine", std::nullopt, {}, true, PeerOwner::Kind::unlisted_under_wine, ""},
    {"a_row_under_wine_is_judged_as_any",
     300,
     {{300, "S-1-5-21-1-2-3-1002"}},
     true,
     PeerOwner::Kind::other_user,
     "process 300 (S-1-5-21-1-2-3-1002)"},
};

class OwnerDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(OwnerDecision, FollowsTheTableAndTheTokens) {
  const auto& c = GetParam();
  FakeLookup lookup;
  lookup.owner = c.owner;
  lookup.users.insert(c.more_users.begin(), c.more_users.end());
  lookup.wine = c.wine;
  const TcpEnd peer{::htonl(INADDR_LOOPBACK), 40000};
  const TcpEnd ours{::htonl(INADDR_LOOPBACK), 6667};
  const PeerOwner owner = platform::win32::decide_peer_owner(lookup, peer, ours);
  EXPECT_EQ(owner.kind, c.kind);
  EXPECT_EQ(owner.who, c.who);
  // The row asked for is the peer's: its local end is the peer, its remote end us.
  EXPECT_EQ(lookup.asked_local.port, 40000);
  EXPECT_EQ(lookup.asked_remote.port, 6667);
}

INSTANTIATE_TEST_SUITE_P(Table, OwnerDecision, ::testing::ValuesIn(kDecisionCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Win32PeerOwner : public ::testing::Test, public win32_test::PlatformFixture {};

// A client of this process, through the listener: Windows' table names this process; wine's
// may name none, which is the case the accept rule lets in.
TEST_F(Win32PeerOwner, AClientOfThisProcessIsTheSameUser) {
  std::vector<PeerOwner> owners;
  auto listener = platform.create_listen_socket();
  listener->on_accept = [&](platform::ServerConnection& c) { owners.push_back(c.peer_owner()); };
  listener->open();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = ::htons(static_cast<u_short>(listener->bound_port()));
  to.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  ASSERT_TRUE(pump_until([&] { return !owners.empty(); }));
  ::closesocket(s);
  if (win32_test::under_wine() && owners[0].kind == PeerOwner::Kind::unlisted_under_wine) return;
  EXPECT_EQ(owners[0].kind, PeerOwner::Kind::same_user) << owners[0].who;
  EXPECT_EQ(owners[0].who, "process " + std::to_string(::GetCurrentProcessId()) + " (this one)");
}

}  // namespace
