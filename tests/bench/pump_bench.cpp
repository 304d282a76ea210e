// The whole gateway on the posix backend over real loopback sockets, its far ends on threads of
// their own so that the benchmark thread's processor time is the gateway's alone:
// - a burst of N PINGs in one write, until every PONG is back;
// - a burst of N IM_IN frames in one write from the TOC server, until every PRIVMSG is out.
// The CPU time per item is the gateway's cost per line, system calls included.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>

#include "gateway/gateway.h"
#include "tests/support/loopback_gateway.h"
#include "tests/support/loopback_toc_server.h"
#include "tests/support/toc_frames.h"

namespace {

using test_support::data_frame;

int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<std::uint16_t>(port));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Blocking, on a far end's thread.
void write_all(int fd, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 10000) != 1) return;
      continue;
    }
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

// Reads until `lines` line feeds have come; false on a close or a
// silence of 10 s (a guard, not a measurement).
bool read_lines(int fd, long lines) {
  char buf[64 * 1024];
  long seen = 0;
  while (seen < lines) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return false;
    const auto n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    for (long i = 0; i < n; ++i) seen += buf[i] == '\n';
  }
  return true;
}

void drain(int fd) {
  char buf[64 * 1024];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 50) == 1 && ::recv(fd, buf, sizeof buf, 0) > 0) {
  }
}

// A gateway with a registered client; signed on to a loopback TOC server on request.
struct TocServerFirst {
  test_support::LoopbackTocServer toc_server;
};

class Rig : public TocServerFirst, public test_support::LoopbackGateway {
 public:
  Rig() : LoopbackGateway(toc_server.port()) {
    irc_fd = connect_loopback(irc_port);
    write_all(irc_fd, "NICK joe\r\nUSER joe 0 * :Joe\r\n");
    pump_until([&] { return !gw.irc.irc_nick.empty(); });
    pump_for(20);
    drain(irc_fd);
  }
  ~Rig() {
    if (irc_fd >= 0) ::close(irc_fd);
  }

  void sign_on() {
    write_all(irc_fd, "PRIVMSG #CONTACT_LIST :CONNECT Alice pw\r\n");
    pump_until([&] { return (toc = toc_server.accept_now()) != nullptr; });
    pump_until([&] {
      toc->poll_in();
      return toc->inbox.size() >= 10;
    });
    toc->take_through("\r\n\r\n");
    toc->write(test_support::signon_frame(1));
    toc->write(data_frame(2, "SIGN_ON:TOC1.0") + data_frame(3, "NICK:Alice") +
               data_frame(4, "CONFIG:m 1\n"));
    pump_until([&] { return gw.toc.signed_on; });
    pump_for(20);
    drain(irc_fd);
  }

  template <class Pred>
  void pump_until(Pred done) {
    while (!done()) {
      posix.wait_for_message(1);
      posix.process_messages();
    }
  }
  void pump_for(int ms) {
    const std::uint32_t start = posix.tick_count();
    while (posix.tick_count() - start < static_cast<std::uint32_t>(ms)) {
      posix.wait_for_message(1);
      posix.process_messages();
    }
  }

  int irc_fd = -1;
};

// The far end's thread writes `burst` to `write_fd` and reads `lines` lines on `read_fd`; the
// benchmark thread pumps the gateway meanwhile.
void run_burst(benchmark::State& state, Rig& rig, int write_fd, const std::string& burst,
               int read_fd, long lines) {
  for (auto _ : state) {
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread writer([&] { write_all(write_fd, burst); });
    std::thread reader([&] {
      ok = read_lines(read_fd, lines);
      done = true;
    });
    rig.pump_until([&] { return done.load(); });
    writer.join();
    reader.join();
    if (!ok) state.SkipWithError("the replies did not all come");
  }
  state.SetItemsProcessed(state.iterations() * lines);
}

void BM_PingBurstOverLoopback(benchmark::State& state) {
  const auto n = static_cast<long>(state.range(0));
  Rig rig;
  std::string burst;
  for (long i = 0; i < n; ++i) burst += "PING :token" + std::to_string(i) + "\r\n";
  run_burst(state, rig, rig.irc_fd, burst, rig.irc_fd, n);
}
BENCHMARK(BM_PingBurstOverLoopback)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_IncomingImBurstOverLoopback(benchmark::State& state) {
  const auto n = static_cast<long>(state.range(0));
  Rig rig;
  rig.sign_on();
  std::string burst;
  for (long i = 0; i < n; ++i)
    burst += data_frame(static_cast<unsigned>(5 + i),
                        "IM_IN:bob:F:<HTML>message <B>" + std::to_string(i) + "</B></HTML>");
  // The TOC peer's descriptor is the test's own; write through a duplicate on the thread.
  const int toc_fd = rig.toc->valid() ? ::dup(rig.toc->fd()) : -1;
  run_burst(state, rig, toc_fd, burst, rig.irc_fd, n);
  ::close(toc_fd);
}
BENCHMARK(BM_IncomingImBurstOverLoopback)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
