// The WinSock numbers that notices show, for the system errors a TOC or IRC connection meets.
#include <netdb.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/posix/error_map.h"
#include "platform/socket_errors.h"

namespace {

TEST(ErrorMap, SocketErrorsBecomeWinSockCodes) {
  const struct {
    int err;
    int code;
  } cases[] = {
      {ECONNABORTED, 10053},
      {ECONNRESET, 10054},
      {EPIPE, 10054},
      {ECONNREFUSED, 10061},
      {ETIMEDOUT, 10060},
      {EHOSTUNREACH, 10065},
      {ENETUNREACH, 10051},
      {ENETDOWN, 10050},
      {EADDRINUSE, 10048},
      {EADDRNOTAVAIL, 10049},
      {EACCES, 10013},
      {EMFILE, 10024},
      {EAGAIN, 10035},
      {ENOTCONN, 10057},
      {ENOBUFS, 10055},
      {EINTR, 10004},
      {0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::posix::wsa_from_errno(c.err), c.code) << "errno " << c.err;
  EXPECT_EQ(platform::posix::wsa_from_errno(EDOM), 10107) << "anything else: a failed system call";
}

TEST(ErrorMap, FailedLookupsAreHostNotFound) {
  for (const int gai : {EAI_NONAME, EAI_AGAIN, EAI_FAIL, EAI_FAMILY, EAI_SERVICE})
    EXPECT_EQ(platform::posix::wsa_from_lookup(gai, 0), 11001) << gai;
  EXPECT_EQ(platform::posix::wsa_from_lookup(0, 0), 0);
}

// A socket error's notice says what the number means: every number the map gives has a text.
TEST(ErrorMap, EveryCodeTheMapGivesHasAMeaning) {
  for (int err = 1; err < 256; ++err) {
    const int code = platform::posix::wsa_from_errno(err);
    EXPECT_FALSE(platform::wsa_error_text(code).empty()) << "errno " << err << " gives " << code;
  }
  for (const int gai : {EAI_NONAME, EAI_AGAIN, EAI_FAIL, EAI_MEMORY, EAI_FAMILY, EAI_SERVICE})
    EXPECT_FALSE(platform::wsa_error_text(platform::posix::wsa_from_lookup(gai, 0)).empty()) << gai;
  EXPECT_EQ(platform::wsa_error_text(10061), "connection refused");
  EXPECT_EQ(platform::wsa_error_text(11001), "host not found");
  EXPECT_EQ(platform::wsa_error_text(0), "");
}

}  // namespace
