// What naming the TOC peer costs the connect event on the posix backend, with a name server
// that answers at once and with one that drops every query (a local UDP socket that reads and
// drops; the stand-in resolver asks it and gives up after 2 s, where the system's resolver
// would take its own timeout and retries). Each is run the way the connect event once did it,
// a lookup on the thread, and the way it does now, the wait for the lookup begun with the
// connect. The time is that of the connect handler's naming step alone.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/posix/posix_platform.h"

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<std::uint16_t>(port));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sin;
}

// A UDP socket on 127.0.0.1 that reads every query and drops it.
class DroppingNameServer {
 public:
  DroppingNameServer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sin = loopback(0);
    socklen_t len = sizeof sin;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sin), &len);
    port_ = ntohs(sin.sin_port);
    reader_ = std::thread([this] {
      char buf[1500];
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) == 1) (void)::recv(fd_, buf, sizeof buf, 0);
      }
    });
  }
  ~DroppingNameServer() {
    stop_ = true;
    reader_.join();
    ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// A resolver that asks the name server on `port` and waits up to `ms` for an answer.
std::string ask(int port, const std::string& dotted, int ms) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in to = loopback(port);
  const std::string query = "PTR " + dotted;
  std::string answer;
  ::sendto(fd, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  pollfd p{fd, POLLIN, 0};
  char buf[1500];
  if (::poll(&p, 1, ms) == 1) {
    const auto n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) answer.assign(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

enum class Way { on_the_thread, bounded_wait };

void run(benchmark::State& state, bool server_answers, Way way) {
  platform::posix::PosixPlatform posix;
  posix.set_error_sink([](std::string_view) {});
  DroppingNameServer name_server;
  const int server_port = name_server.port();
  platform::NameResolver resolver = [server_answers, server_port](const std::string& dotted) {
    return server_answers ? std::string("toc.local") : ask(server_port, dotted, 2000);
  };
  posix.set_name_resolver(resolver);
  auto listener = posix.create_listen_socket();
  listener->set_port(0);
  listener->open();
  for (auto _ : state) {
    auto client = posix.create_client_socket();
    client->set_host("127.0.0.1");
    client->set_port(listener->bound_port());
    double seconds = -1;
    client->on_connect = [&] {
      const auto start = std::chrono::steady_clock::now();
      std::string name =
          way == Way::on_the_thread ? resolver(client->peer_address()) : client->peer_name(250);
      if (name.empty()) name = client->peer_address();
      benchmark::DoNotOptimize(name);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    client->open();
    while (seconds < 0) {
      posix.wait_for_message(10);
      posix.process_messages();
    }
    state.SetIterationTime(seconds);
    client->close();
    posix.process_messages();
  }
}

void BM_PeerNameAtConnect_Answering_OnTheThread(benchmark::State& s) {
  run(s, true, Way::on_the_thread);
}
void BM_PeerNameAtConnect_Answering_BoundedWait(benchmark::State& s) {
  run(s, true, Way::bounded_wait);
}
void BM_PeerNameAtConnect_Dropping_OnTheThread(benchmark::State& s) {
  run(s, false, Way::on_the_thread);
}
void BM_PeerNameAtConnect_Dropping_BoundedWait(benchmark::State& s) {
  run(s, false, Way::bounded_wait);
}
BENCHMARK(BM_PeerNameAtConnect_Answering_OnTheThread)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerNameAtConnect_Answering_BoundedWait)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerNameAtConnect_Dropping_OnTheThread)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerNameAtConnect_Dropping_BoundedWait)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

}  // namespace
