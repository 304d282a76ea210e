// WinSock matters of the win32 backend: the listener's port is its own, messages still queued
// for a socket that is gone never reach the one that follows it, and a name lookup's answer
// that comes after its socket (or its platform) has gone is dropped.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "far_end.h"
#include "win32_fixture.h"

namespace {

using platform::ServerConnection;
using win32_test::PlatformFixture;

// What a bind of port `port` with SO_REUSEADDR (on the wildcard or on loopback) gets: 0 when it
// is granted, else WinSock's error.
int bind_with_reuse(int port, u_long address) {
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return ::WSAGetLastError();
  const BOOL yes = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = ::htonl(address);
  sin.sin_port = ::htons(static_cast<u_short>(port));
  const int result =
      ::bind(s, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0 ? 0 : ::WSAGetLastError();
  ::closesocket(s);
  return result;
}

class Win32Sockets : public ::testing::Test, public PlatformFixture {
 protected:
  void SetUp() override {
    listener = platform.create_listen_socket();
    listener->on_accept = [this](ServerConnection& c) { accepted.push_back(&c); };
    listener->on_client_read = [this](ServerConnection& c) { server_got += c.receive_all(); };
    listener->open();
    port = listener->bound_port();
    client = platform.create_client_socket();
    client->on_connect = [this] { log.push_back("connect"); };
    client->on_read = [this] { client_got += client->receive_all(); };
    client->on_disconnect = [this] { log.push_back("disconnect"); };
    client->on_error = [this](int& code) {
      log.push_back("error " + std::to_string(code));
      code = 0;
    };
  }

  std::unique_ptr<platform::ListenSocket> listener;
  std::unique_ptr<platform::ClientSocket> client;
  int port = 0;
  std::vector<ServerConnection*> accepted;
  std::vector<std::string> log;
  std::string server_got, client_got;
};

// Were the listener bound with SO_REUSEADDR, Windows would hand its port to any program that
// asks for reuse too, and that program would take our client's connections.
TEST_F(Win32Sockets, TheListenersPortCannotBeTakenOver) {
  EXPECT_EQ(bind_with_reuse(port, INADDR_ANY), WSAEACCES);
  EXPECT_EQ(bind_with_reuse(port, INADDR_LOOPBACK), WSAEACCES);

  auto second = platform.create_listen_socket();
  second->set_port(port);
  try {
    second->open();
    FAIL() << "a second listener bound the port";
  } catch (const platform::SocketError& e) {
    // Both listeners bind 127.0.0.1: Windows and wine alike say "in use".
    EXPECT_EQ(e.code(), WSAEADDRINUSE);
    EXPECT_TRUE(
        std::regex_match(e.what(), std::regex("Windows socket error: .+ \\(" +
                                              std::to_string(e.code()) + "\\), on API 'bind'")))
        << e.what();
  }
  EXPECT_FALSE(second->is_open());

  const contract::RawSocket peer = contract::raw_connect(port);
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 1; }))
      << "the first listener still takes connections";
  contract::raw_close(peer);
}

// The first attempt's connect completes while nobody processes messages; the program gives it
// up and opens again towards a port that refuses. The completion still queued belongs to the
// old socket (whose handle value WinSock may well give the new one) and must not count.
TEST_F(Win32Sockets, AQueuedEventOfAnAbandonedSocketDoesNotReachTheNextOne) {
  contract::RefusingPort refusing;
  client->set_host("127.0.0.1");
  client->set_port(port);
  client->open();
  ::Sleep(100);
  client->close();
  client->set_port(refusing.port());
  client->open();
  ASSERT_TRUE(pump_until([&] { return !log.empty(); }));
  for (int i = 0; i < 5; ++i) {
    platform.wait_for_message(10);
    platform.process_messages();
  }
  EXPECT_EQ(log, std::vector<std::string>{"error 10061"});
  EXPECT_FALSE(client->active());
}

// The same with the end of a connection: the peer closed the first connection, the program
// closed and opened again before it saw that, and the second connection lives on.
TEST_F(Win32Sockets, AQueuedCloseOfAnEarlierConnectionDoesNotEndTheNextOne) {
  client->set_host("127.0.0.1");
  client->set_port(port);
  client->open();
  ASSERT_TRUE(pump_until([&] { return client->active() && accepted.size() == 1; }));
  accepted[0]->send("old");
  accepted[0]->close();
  ::Sleep(100);
  log.clear();
  client->close();
  client->open();
  ASSERT_TRUE(pump_until([&] { return client->active() && accepted.size() == 2; }));
  accepted[1]->send("new");
  client->send("ping");
  ASSERT_TRUE(pump_until([&] { return server_got == "ping" && client_got == "new"; }));
  EXPECT_EQ(log, (std::vector<std::string>{"disconnect", "connect"}));
  EXPECT_TRUE(client->active());
}

// WinSock writes a lookup's answer into a buffer of ours and posts it later: the socket, or
// the whole platform, may be gone by then.
TEST(Win32Lookups, AnAnswerAfterItsSocketOrPlatformIsGoneIsDropped) {
  PlatformFixture f;
  auto listener = f.platform.create_listen_socket();
  listener->open();
  const int port = listener->bound_port();
  {
    auto doomed = f.platform.create_client_socket();
    doomed->set_host("localhost");
    doomed->set_port(port);
    doomed->on_connect = [] { ADD_FAILURE() << "a destroyed socket connected"; };
    doomed->open();
    ASSERT_TRUE(doomed->connecting());
  }
  {
    platform::win32::Win32Platform gone;
    auto doomed = gone.create_client_socket();
    doomed->set_host("localhost");
    doomed->set_port(port);
    doomed->open();
  }
  ::Sleep(200);
  for (int i = 0; i < 10; ++i) {
    f.platform.wait_for_message(20);
    f.platform.process_messages();
  }
  EXPECT_EQ(listener->connection_count(), 0u);
  EXPECT_TRUE(f.reports.empty());

  auto client = f.platform.create_client_socket();
  client->set_host("localhost");
  client->set_port(port);
  client->open();
  ASSERT_TRUE(f.pump_until([&] { return client->active(); }));
  EXPECT_EQ(client->peer_address(), "127.0.0.1");
}

// Without a resolver of a test's own the peer's name comes from WinSock's asynchronous reverse
// lookup, as a message; the connect event's wait takes that message alone: a timer that falls
// due and messages queued ahead of the answer are still there, in order, when it ends.
TEST(Win32Lookups, ThePeersNameComesAsAMessageThatTheWaitTakesAlone) {
  PlatformFixture f;
  auto listener = f.platform.create_listen_socket();
  listener->open();
  auto client = f.platform.create_client_socket();
  auto timer = f.platform.create_timer();
  int ticks = 0;
  timer->on_timer = [&] { ++ticks; };
  timer->set_interval(1);
  constexpr UINT kFirst = WM_USER + 71, kSecond = WM_USER + 72;
  std::string name = "not asked";
  int ticks_in_wait = -1;
  double waited_ms = -1;
  std::vector<UINT> queued_after;
  client->on_connect = [&] {
    timer->set_enabled(true);
    ::Sleep(20);  // the timer is due
    const int before = ticks;
    const double start = win32_test::wall_ms();
    name = client->peer_name(2000);
    waited_ms = win32_test::wall_ms() - start;
    ticks_in_wait = ticks - before;
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, kFirst, kSecond, PM_REMOVE))
      queued_after.push_back(msg.message);
  };
  client->set_host("127.0.0.1");
  client->set_port(listener->bound_port());
  // Queued ahead of the answer.
  ::PostThreadMessageA(::GetCurrentThreadId(), kFirst, 0, 0);
  ::PostThreadMessageA(::GetCurrentThreadId(), kSecond, 0, 0);
  client->open();
  // Only socket messages (numbered from WM_APP + 0x10 up) are dispatched until the connect:
  // the answer, whenever it comes, is still queued for the wait to take.
  const double until = win32_test::wall_ms() + 5000;
  while (!client->active() && win32_test::wall_ms() < until) {
    MSG msg;
    if (::PeekMessageA(&msg, nullptr, WM_APP + 0x10, 0xBFFF, PM_REMOVE))
      ::DispatchMessageA(&msg);
    else
      ::Sleep(1);
  }
  ASSERT_TRUE(client->active());
  EXPECT_FALSE(name.empty()) << "127.0.0.1 has a name";
  EXPECT_NE(name, "not asked");
  EXPECT_LT(waited_ms, 2000) << "the answer ended the wait";
  EXPECT_EQ(ticks_in_wait, 0) << "a handler ran inside the wait";
  EXPECT_EQ(queued_after, (std::vector<UINT>{kFirst, kSecond}));
  EXPECT_TRUE(f.pump_until([&] { return ticks > 0; }))
      << "the timer's turn comes after the handler";
  EXPECT_EQ(client->peer_name(0), name) << "kept for the rest of the connection";
  EXPECT_TRUE(f.reports.empty());
}

// A reverse lookup still outstanding when its socket closes, when its socket is destroyed, or
// when its whole platform goes: whatever WinSock posts afterwards reaches nobody, and the next
// connection gets a name of its own.
TEST(Win32Lookups, APeerNameLookupOutstandingWhenItsSocketOrPlatformGoesLeavesNothing) {
  PlatformFixture f;
  auto listener = f.platform.create_listen_socket();
  listener->open();
  const int port = listener->bound_port();
  auto closed = f.platform.create_client_socket();
  closed->set_host("127.0.0.1");
  closed->set_port(port);
  closed->on_connect = [] { ADD_FAILURE() << "a closed socket connected"; };
  closed->on_error = [](int&) { ADD_FAILURE() << "a closed socket failed"; };
  closed->open();
  ASSERT_TRUE(closed->connecting());
  closed->close();
  {
    auto doomed = f.platform.create_client_socket();
    doomed->set_host("127.0.0.1");
    doomed->set_port(port);
    doomed->open();
    ASSERT_TRUE(doomed->connecting());
  }
  {
    platform::win32::Win32Platform gone;
    auto doomed = gone.create_client_socket();
    doomed->set_host("127.0.0.1");
    doomed->set_port(port);
    doomed->open();
  }
  ::Sleep(200);  // the lookups end and their answers are posted
  for (int i = 0; i < 10; ++i) {
    f.platform.wait_for_message(20);
    f.platform.process_messages();
  }
  EXPECT_EQ(closed->peer_name(100), "");
  EXPECT_TRUE(f.reports.empty());

  std::string name;
  closed->on_connect = [&] { name = closed->peer_name(2000); };
  closed->on_error = nullptr;
  closed->open();
  ASSERT_TRUE(f.pump_until([&] { return closed->active(); }));
  EXPECT_FALSE(name.empty());
}

}  // namespace
