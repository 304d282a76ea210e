// The WinSock numbers that notices show, for the system errors a TOC or IRC connection meets.
#include <netdb.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "gateway/listener_status.h"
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

// What the backend reports is errno (or the resolver's code); its terms tell shared code what
// each means and give the notice the number and words it always showed.
TEST(ErrorMap, TheBackendsCodesReadAsTheNoticesShowThem) {
  using platform::socket_condition;
  const platform::ErrorTerms& terms = platform::posix::posix_terms();
  const struct {
    int code;
    int shown;
    const char* words;
    socket_condition means;
  } cases[] = {
      {ECONNREFUSED, 10061, "connection refused", socket_condition::connection_refused},
      {ECONNRESET, 10054, "connection reset by peer", socket_condition::connection_reset},
      {EPIPE, 10054, "connection reset by peer", socket_condition::connection_reset},
      {ECONNABORTED, 10053, "connection aborted", socket_condition::connection_aborted},
      {EADDRINUSE, 10048, "address in use", socket_condition::address_in_use},
      {EADDRNOTAVAIL, 10049, "address not available", socket_condition::address_not_available},
      {EINVAL, 10022, "invalid argument", socket_condition::invalid_argument},
      {EAGAIN, 10035, "would block", socket_condition::would_block},
      {EAI_NONAME, 11001, "host not found", socket_condition::host_not_found},
      {EAI_AGAIN, 11001, "host not found", socket_condition::host_not_found},
      {EAI_MEMORY, 10055, "no buffer space", socket_condition::would_block},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(terms.winsock_number(c.code), c.shown);
    EXPECT_EQ(terms.text(c.code), c.words);
    EXPECT_EQ(terms.means(c.code, c.means), c.code != EAI_MEMORY);
  }
  EXPECT_FALSE(terms.means(ECONNREFUSED, socket_condition::connection_reset));
  EXPECT_FALSE(terms.means(0, socket_condition::would_block));
  // Each condition shared code reports comes back as itself.
  for (const auto condition :
       {socket_condition::would_block, socket_condition::invalid_argument,
        socket_condition::address_in_use, socket_condition::address_not_available,
        socket_condition::connection_aborted, socket_condition::connection_reset,
        socket_condition::connection_refused, socket_condition::host_not_found})
    EXPECT_TRUE(terms.means(terms.code_for(condition), condition));
  EXPECT_EQ(terms.code_for(socket_condition::connection_refused), ECONNREFUSED);
  EXPECT_EQ(terms.code_for(socket_condition::host_not_found), EAI_NONAME);
  // A failed lookup reports the system's errno when there is one.
  EXPECT_EQ(platform::posix::lookup_code(EAI_SYSTEM, ENOBUFS), ENOBUFS);
  EXPECT_EQ(platform::posix::lookup_code(EAI_SYSTEM, 0), EAI_SYSTEM);
  EXPECT_EQ(terms.winsock_number(EAI_SYSTEM), 11001);
  EXPECT_EQ(platform::posix::lookup_code(EAI_NONAME, ENOENT), EAI_NONAME);
}

// The status line of a listener the system refused reads the same as on the other backends.
TEST(ErrorMap, AListenerRefusalReadsAsOnEveryBackend) {
  const platform::ErrorTerms& terms = platform::posix::posix_terms();
  EXPECT_EQ(listener_failure_text(6667, EADDRINUSE, terms),
            "Port 6667 is taken by another program");
  EXPECT_EQ(listener_failure_text(80, EACCES, terms), "Port 80: permission denied");
  EXPECT_EQ(listener_failure_text(6667, EADDRNOTAVAIL, terms), "Port 6667: address not available");
  EXPECT_EQ(listener_failure_text(6667, EDOM, terms), "Port 6667: system call failed");
}

}  // namespace
