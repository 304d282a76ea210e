// The owner of a loopback client's end: found in the kernel's table of TCP sockets, for this
// user and for another one (a child that drops to nobody; needs root, as CI runs).
#include "platform/posix/peer_owner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/posix_platform.h"

namespace {

using platform::PeerOwner;
using platform::posix::tcp_socket_uid;
using platform::posix::TcpEnd;

constexpr const char* kHeading =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n";

TcpEnd end(const char* dotted, std::uint16_t port) { return {::inet_addr(dotted), port}; }

struct TableCase {
  const char* name;
  std::string rows;
  bool v6;
  std::optional<unsigned> uid;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

// Ours is 127.0.0.1:6667 (1A0B); the client's end 127.0.0.1:40000 (9C40).
const TableCase kTableCases[] = {
    {"client_row",
     "   0: 0100007F:1A0B 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        0 "
     "11 1\n"
     "   1: 0100007F:9C40 0100007F:1A0B 01 00000000:00000000 00:00000000 00000000 65534        0 "
     "12 1\n",
     false, 65534},
    {"lower_case_hex",
     "   1: 0100007f:9c40 0100007f:1a0b 01 00000000:00000000 00:00000000 00000000  1000 0 12 1\n",
     false, 1000},
    {"only_our_own_row",
     "   0: 0100007F:1A0B 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0 0 11 1\n",
     false, std::nullopt},
    {"another_port",
     "   1: 0100007F:9C41 0100007F:1A0B 01 00000000:00000000 00:00000000 00000000  1000 0 12 1\n",
     false, std::nullopt},
    {"another_address",
     "   1: 0200007F:9C40 0100007F:1A0B 01 00000000:00000000 00:00000000 00000000  1000 0 12 1\n",
     false, std::nullopt},
    // A socket whose process has gone (left to the kernel) has no inode, and no owner.
    {"process_gone",
     "   1: 0100007F:9C40 0100007F:1A0B 06 00000000:00000000 03:00000000 00000000     0 0 0 3\n",
     false, std::nullopt},
    {"short_row", "   1: 0100007F:9C40 0100007F:1A0B 01\n", false, std::nullopt},
    {"v4_mapped_in_tcp6",
     "   0: 0000000000000000FFFF00000100007F:9C40 0000000000000000FFFF00000100007F:1A0B 01 "
     "00000000:00000000 00:00000000 00000000  1001        0 13 1\n",
     true, 1001},
    {"nothing", "", false, std::nullopt},
};

class TcpTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(TcpTable, NamesTheUidOfTheClientsEnd) {
  const auto& c = GetParam();
  EXPECT_EQ(tcp_socket_uid(std::string(kHeading) + c.rows, c.v6, end("127.0.0.1", 40000),
                           end("127.0.0.1", 6667)),
            c.uid);
}

INSTANTIATE_TEST_SUITE_P(Table, TcpTable, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A listener of the backend, and what its accept handler learnt of each client.
class OwnerOverLoopback : public ::testing::Test {
 protected:
  OwnerOverLoopback() {
    listener = platform.create_listen_socket();
    listener->set_port(0);
    listener->on_accept = [this](platform::ServerConnection& c) {
      owners.push_back(c.peer_owner());
    };
    listener->open();
  }
  // A client connects, from this process or from a child running as `uid`.
  PeerOwner accept_one(std::optional<uid_t> uid) {
    int hold[2];
    EXPECT_EQ(::pipe(hold), 0);
    const pid_t child = uid ? ::fork() : 0;
    if (uid && child == 0) {
      ::close(hold[1]);
      if (::setgid(*uid) != 0 || ::setuid(*uid) != 0) ::_exit(3);
      const int fd = connect_here();
      char byte;
      (void)::read(hold[0], &byte, 1);  // kept open until the parent has looked
      ::close(fd);
      ::_exit(fd >= 0 ? 0 : 4);
    }
    const int own = uid ? -1 : connect_here();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (owners.empty() && std::chrono::steady_clock::now() < until) {
      platform.wait_for_message(20);
      platform.process_messages();
    }
    ::close(hold[0]);
    ::close(hold[1]);
    if (own >= 0) ::close(own);
    if (uid) {
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    if (owners.empty()) {
      ADD_FAILURE() << "no connection accepted";
      return {};
    }
    return owners.back();
  }
  int connect_here() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(listener->bound_port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  platform::posix::PosixPlatform platform;
  std::unique_ptr<platform::ListenSocket> listener;
  std::vector<PeerOwner> owners;
};

TEST_F(OwnerOverLoopback, AClientOfThisUserIsTheSameUser) {
  const PeerOwner owner = accept_one(std::nullopt);
  EXPECT_EQ(owner.kind, PeerOwner::Kind::same_user);
  EXPECT_EQ(owner.who, "uid " + std::to_string(::geteuid()));
}

TEST_F(OwnerOverLoopback, AClientOfNobodyIsAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a client as another user";
  const PeerOwner owner = accept_one(65534);
  EXPECT_EQ(owner.kind, PeerOwner::Kind::other_user);
  EXPECT_EQ(owner.who, "uid 65534");
}

}  // namespace
