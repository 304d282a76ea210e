// The TOC side over real loopback sockets: connecting (by address and by name), failing to
// connect, traffic in both directions, and every way a connection ends.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "far_end.h"
#include "fixture.h"

namespace {

using namespace contract;
using platform::ClientSocket;
using platform::ServerConnection;

// A listener and a client socket whose events are logged in order.
class ClientSocketTest : public ::testing::Test, public PlatformFixture {
 protected:
  void SetUp() override {
    listener = platform.create_listen_socket();
    listener->on_accept = [this](ServerConnection& c) {
      log.push_back("accept " + std::to_string(listener->connection_count()));
      server = &c;
    };
    listener->on_client_read = [this](ServerConnection& c) { server_got += c.receive_all(); };
    listener->on_client_closed = [this](ServerConnection&) { log.push_back("client closed"); };
    listener->open();
    port = listener->bound_port();

    client = platform.create_client_socket();
    client->on_connect = [this] { log.push_back("connect"); };
    client->on_read = [this] {
      const std::string bytes = client->receive_all();
      log.push_back("read " + std::to_string(bytes.size()));
      client_got += bytes;
    };
    client->on_disconnect = [this] {
      log.push_back(std::string("disconnect") + (client->active() ? " (still active!)" : ""));
      peer_at_disconnect = client->peer_address();
    };
    // Each error as the number a notice shows for it: the backend's own code read through its
    // terms.
    client->on_error = [this](int& code) {
      log.push_back("error " + std::to_string(platform.error_terms().winsock_number(code)));
      if (handle_errors) code = 0;
    };
  }

  void connect(const std::string& host = "127.0.0.1") {
    client->set_host(host);
    client->set_port(port);
    client->open();
    ASSERT_TRUE(pump_until([&] { return client->active() && server != nullptr; }));
  }

  std::unique_ptr<platform::ListenSocket> listener;
  std::unique_ptr<ClientSocket> client;
  int port = 0;
  ServerConnection* server = nullptr;
  std::vector<std::string> log;
  std::string client_got, server_got, peer_at_disconnect;
  bool handle_errors = false;
};

TEST_F(ClientSocketTest, ConnectsToAnAddress) {
  client->set_host("127.0.0.1");
  client->set_port(port);
  client->open();
  EXPECT_TRUE(log.empty()) << "nothing runs inside open()";
  EXPECT_TRUE(client->connecting());
  EXPECT_FALSE(client->active());
  client->open();  // a second open while connecting does nothing
  ASSERT_TRUE(pump_until([&] { return client->active() && server != nullptr; }));
  pump_for(20);
  EXPECT_FALSE(client->connecting());
  EXPECT_EQ(client->peer_address(), "127.0.0.1");
  EXPECT_EQ(server->peer_address(), "127.0.0.1");
  EXPECT_EQ(listener->connection_count(), 1u) << "one connection despite two opens";
  EXPECT_EQ(std::count(log.begin(), log.end(), "connect"), 1);
  client->open();  // and while active
  pump_for(20);
  EXPECT_EQ(listener->connection_count(), 1u);
}

TEST_F(ClientSocketTest, LooksUpAHostName) {
  client->set_host("localhost");
  client->set_port(port);
  client->open();
  EXPECT_TRUE(client->connecting());
  ASSERT_TRUE(pump_until([&] { return client->active(); }));
  EXPECT_EQ(client->peer_address(), "127.0.0.1");
}

TEST_F(ClientSocketTest, HostAndPortChangeOnlyWhileClosed) {
  client->set_host("127.0.0.1");
  client->set_port(port);
  client->open();
  EXPECT_THROW(client->set_host("localhost"), platform::SocketError);
  EXPECT_THROW(client->set_port(port + 1), platform::SocketError);
  EXPECT_NO_THROW(client->set_port(port)) << "the value it has is fine";
  ASSERT_TRUE(pump_until([&] { return client->active(); }));
  EXPECT_THROW(client->set_host("localhost"), platform::SocketError);
  client->close();
  EXPECT_NO_THROW(client->set_host("localhost"));
  EXPECT_EQ(client->host(), "localhost");
}

struct OpenFailure {
  const char* name;
  const char* host;
  int port;  // -1: a port that refuses
  int code;
};

class ClientOpenFailure : public ClientSocketTest,
                          public ::testing::WithParamInterface<OpenFailure> {};

// The failure arrives as an error event of a later round; the socket is closed again and no
// disconnect follows, since it never connected. A code left standing is reported, once, by
// its number.
TEST_P(ClientOpenFailure, ArrivesAsAnErrorEvent) {
  const OpenFailure& f = GetParam();
  RefusingPort refusing;
  for (const bool handled : {false, true}) {
    SCOPED_TRACE(handled ? "handled" : "unhandled");
    log.clear();
    reports.clear();
    handle_errors = handled;
    client->set_host(f.host);
    client->set_port(f.port < 0 ? refusing.port() : f.port);
    client->open();
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(pump_until([&] { return !log.empty(); }));
    pump_for(20);
    EXPECT_EQ(log, std::vector<std::string>{"error " + std::to_string(f.code)});
    EXPECT_FALSE(client->active());
    EXPECT_FALSE(client->connecting());
    if (handled)
      EXPECT_TRUE(reports.empty());
    else
      EXPECT_THAT(reports, ::testing::ElementsAre(::testing::HasSubstr(std::to_string(f.code))));
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, ClientOpenFailure,
                         ::testing::Values(OpenFailure{"refused", "127.0.0.1", -1, 10061},
                                           OpenFailure{"refused_by_name", "localhost", -1, 10061},
                                           OpenFailure{"no_host_name", "", 5190, 11001},
                                           OpenFailure{"port_out_of_range", "127.0.0.1", 70000,
                                                       10049}),
                         [](const auto& info) { return std::string(info.param.name); });

// Abandoned during the name lookup or during the connect: no event of the socket follows.
TEST_F(ClientSocketTest, ClosingWhileConnectingAbandonsQuietly) {
  for (const char* host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    log.clear();
    client->set_host(host);
    client->set_port(port);
    client->open();
    client->close();
    EXPECT_FALSE(client->connecting());
    pump_for(50);
    for (const std::string& event : log)
      EXPECT_TRUE(event == "accept 1" || event == "client closed") << event;
    EXPECT_FALSE(client->active());
  }
}

// A server that never answers: the socket stays connecting, with no event of its own, for as
// long as the program waits; closing it then abandons it quietly.
TEST_F(ClientSocketTest, ConnectingToAServerThatNeverAnswersLastsUntilClosed) {
  SilentServer silent;
  client->set_host("127.0.0.1");
  client->set_port(silent.port());
  client->open();
  pump_for(300);
  EXPECT_TRUE(client->connecting());
  EXPECT_FALSE(client->active());
  EXPECT_TRUE(log.empty());
  client->close();
  EXPECT_FALSE(client->connecting());
  pump_for(50);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(reports.empty());
}

// The peer's name is looked up off the thread from the moment its address is known: a connect
// that never completes has its lookup under way all the same.
TEST_F(ClientSocketTest, PeerNameLookupStartsWhileTheConnectIsUnderWay) {
  SilentServer silent;
  std::mutex asked_mutex;
  std::string asked;
  set_name_resolver(platform, [&](const std::string& dotted) {
    const std::lock_guard<std::mutex> lock(asked_mutex);
    asked = dotted;
    return std::string("far.example");
  });
  client->set_host("127.0.0.1");
  client->set_port(silent.port());
  client->open();
  // Nothing of the thread's has to run for it: no message is processed meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto was_asked = [&] {
    const std::lock_guard<std::mutex> lock(asked_mutex);
    return !asked.empty();
  };
  while (!was_asked() && std::chrono::steady_clock::now() < until) sleep_ms(5);
  ASSERT_TRUE(was_asked());
  EXPECT_EQ(asked, "127.0.0.1");
  EXPECT_TRUE(client->connecting());
  EXPECT_EQ(client->peer_name(0), "") << "no peer yet";
  client->close();
}

// A name that comes a little after the connect: the connect event's bounded wait gets it, and
// the disconnect still has it.
TEST_F(ClientSocketTest, PeerNameWaitTakesAnAnswerThatComesWithinIt) {
  set_name_resolver(platform, [](const std::string&) {
    sleep_ms(50);
    return std::string("far.example");
  });
  std::string at_connect, at_disconnect;
  client->on_connect = [&] { at_connect = client->peer_name(2000); };
  client->on_disconnect = [&] { at_disconnect = client->peer_name(0); };
  connect();
  EXPECT_EQ(at_connect, "far.example");
  client->close();
  EXPECT_EQ(at_disconnect, "far.example");
}

// A name server that drops every query: the wait ends on its bound while the lookup still
// runs, with no name. The socket may then go at once: the lookup, still blocked, finishes
// later into what it shares with nobody any more.
TEST_F(ClientSocketTest, PeerNameWaitEndsOnItsBoundWhenTheNameServerNeverAnswers) {
  DroppingNameServer name_server;
  auto resolver_done = std::make_shared<std::atomic<bool>>(false);
  const int server_port = name_server.port();
  set_name_resolver(platform, [server_port, resolver_done](const std::string& dotted) {
    std::string name = ask_name_server(server_port, "PTR " + dotted, 1500);
    *resolver_done = true;
    return name;
  });
  std::string at_connect = "not asked";
  bool lookup_ran_on = false;
  client->on_connect = [&] {
    at_connect = client->peer_name(250);
    lookup_ran_on = !resolver_done->load();
  };
  connect();
  EXPECT_EQ(at_connect, "");
  EXPECT_TRUE(lookup_ran_on) << "the wait lasted as long as the lookup";
  EXPECT_GE(name_server.dropped(), 1);
  client->close();
  client.reset();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!resolver_done->load() && std::chrono::steady_clock::now() < until) sleep_ms(20);
  EXPECT_TRUE(resolver_done->load());
}

TEST_F(ClientSocketTest, BytesArriveInOrderInBothDirections) {
  connect();
  for (const char* chunk : {"FLAPON\r\n\r\n", "a", "bc", "defghij"}) {
    client->send(chunk);
    pump_for(5);
  }
  for (const std::string& chunk :
       {std::string("*\x01", 2), std::string("\x00\x05", 2), std::string("hello")}) {
    server->send(chunk);
    pump_for(5);
  }
  ASSERT_TRUE(pump_until([&] { return server_got.size() == 20 && client_got.size() == 9; }));
  EXPECT_EQ(server_got, "FLAPON\r\n\r\nabcdefghij");
  EXPECT_EQ(client_got, std::string("*\x01\x00\x05hello", 9));
}

// Far more than the kernel takes at once, sent in one call before the peer reads anything:
// the rest is queued and flushed, and every byte arrives once, in order.
TEST_F(ClientSocketTest, LargeSendsAreQueuedAndNothingIsLost) {
  connect();
  const std::string up = pattern(8 * 1024 * 1024);
  const std::string down = pattern(6 * 1024 * 1024 + 7);
  client->send(up);
  server->send(down);
  ASSERT_TRUE(pump_until(
      [&] { return server_got.size() >= up.size() && client_got.size() >= down.size(); }, 30000));
  EXPECT_TRUE(server_got == up);
  EXPECT_TRUE(client_got == down);
}

TEST_F(ClientSocketTest, PeerCloseComesAfterTheLastBytes) {
  connect();
  server->send("last words");
  server->close();
  EXPECT_EQ(listener->connection_count(), 0u);
  ASSERT_TRUE(pump_until([&] { return !client->active(); }));
  EXPECT_EQ(client_got, "last words");
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "read 10");
  EXPECT_EQ(log.back(), "disconnect");
  EXPECT_EQ(peer_at_disconnect, "127.0.0.1") << "the handler can still name the peer";
  EXPECT_EQ(client->peer_address(), "");
}

// The decided order: while the read handler runs (and pumps messages, as the frame loop does),
// the server's close waits; bytes that came before it are read first, and the disconnect
// follows right after the handler returns.
TEST_F(ClientSocketTest, PeerCloseWaitsForTheReadHandlerThatPumps) {
  connect();
  bool closed_from_server = false;
  client->on_read = [&] {
    log.push_back("read " + client->receive_all());
    if (!closed_from_server) {
      closed_from_server = true;
      server->send("B");
      server->close();
      pump_for(100);
      log.push_back("read handler done");
    }
  };
  server->send("A");
  ASSERT_TRUE(pump_until([&] { return !client->active(); }));
  std::vector<std::string> client_events;
  for (const std::string& event : log)
    if (event.rfind("read", 0) == 0 || event == "disconnect") client_events.push_back(event);
  EXPECT_EQ(client_events,
            (std::vector<std::string>{"read A", "read B", "read handler done", "disconnect"}));
}

// Bytes that arrive together with the close, where the read handler does not take them all
// at once, are all still there for it.
TEST_F(ClientSocketTest, ReadHandlerGetsEverythingThatCameBeforeTheClose) {
  connect();
  std::string got;
  client->on_read = [&] {
    log.push_back("read");
    got += client->receive_all();
  };
  server->send(pattern(300000));
  server->close();
  ASSERT_TRUE(pump_until([&] { return !client->active(); }));
  EXPECT_TRUE(got == pattern(300000));
  EXPECT_EQ(log.back(), "disconnect");
}

TEST_F(ClientSocketTest, ProgramCloseRunsTheDisconnectNested) {
  connect();
  bool inside_close = true;
  client->on_disconnect = [&] {
    log.push_back(inside_close ? "disconnect inside close" : "disconnect later");
    EXPECT_FALSE(client->active());
  };
  client->close();
  inside_close = false;
  EXPECT_EQ(log.back(), "disconnect inside close");
  client->close();  // already closed: nothing
  ASSERT_TRUE(pump_until([&] { return listener->connection_count() == 0; }));
  pump_for(20);
  EXPECT_EQ(std::count(log.begin(), log.end(), "disconnect inside close"), 1);
  EXPECT_EQ(log.back(), "client closed");
}

TEST_F(ClientSocketTest, ReopensAfterAClose) {
  connect();
  client->close();
  server = nullptr;
  client->open();
  ASSERT_TRUE(pump_until([&] { return client->active() && server != nullptr; }));
  client->send("again");
  ASSERT_TRUE(pump_until([&] { return server_got == "again"; }));
}

TEST_F(ClientSocketTest, SendWhileClosedDoesNothing) {
  client->send("nobody");
  connect();
  client->close();
  client->send("nobody either");
  pump_for(30);
  EXPECT_EQ(server_got, "");
}

TEST_F(ClientSocketTest, DestroyingRunsNoHandler) {
  connect();
  client.reset();
  ASSERT_TRUE(pump_until([&] { return listener->connection_count() == 0; }));
  EXPECT_EQ(std::count(log.begin(), log.end(), "disconnect"), 0);
}

TEST_F(ClientSocketTest, HandlerExceptionsStopAtTheBoundary) {
  connect();
  client->on_read = [&] { throw std::runtime_error("bad frame " + client->receive_all()); };
  server->send("x");
  ASSERT_TRUE(pump_until([&] { return !reports.empty(); }));
  EXPECT_EQ(reports.front(), "bad frame x");
  server->send("y");
  ASSERT_TRUE(pump_until([&] { return reports.size() == 2; }));
  EXPECT_TRUE(client->active());
}

// A server played by a plain socket, which can do what the platform's own never do.
class ClientPlainPeer : public ClientSocketTest {
 protected:
  void connect_raw() {
    client->set_host("127.0.0.1");
    client->set_port(raw.port());
    client->open();
    ASSERT_TRUE(pump_until([&] { return client->active(); }));
    peer = raw.accept_now();
    ASSERT_NE(peer, kNoSocket);
  }
  RawListener raw;
  RawSocket peer = kNoSocket;
};

// A reset by the server.
class ClientReset : public ClientPlainPeer {
 protected:
  void SetUp() override {
    if (!system_traits().peer_reset_is_seen)
      GTEST_SKIP() << "this system shows a peer's reset as a close";
    ClientPlainPeer::SetUp();
  }
};

TEST_F(ClientReset, UnhandledResetIsReportedAndCloses) {
  connect_raw();
  raw_reset(peer);
  ASSERT_TRUE(pump_until([&] { return !client->active(); }));
  EXPECT_EQ(log, (std::vector<std::string>{"connect", "error 10054", "disconnect"}));
  EXPECT_THAT(reports, ::testing::ElementsAre(::testing::HasSubstr("10054")));
}

TEST_F(ClientReset, HandledResetLeavesTheClosingToTheHandler) {
  handle_errors = true;
  client->on_error = [&](int& code) {
    log.push_back("error " + std::to_string(platform.error_terms().winsock_number(code)) +
                  (client->active() ? " active" : ""));
    if (platform.error_terms().means(code, platform::socket_condition::connection_reset) &&
        client->active())
      client->close();
    code = 0;
  };
  connect_raw();
  raw_reset(peer);
  ASSERT_TRUE(pump_until([&] { return !client->active(); }));
  pump_for(20);
  EXPECT_EQ(log, (std::vector<std::string>{"connect", "error 10054 active", "disconnect"}));
  EXPECT_TRUE(reports.empty());
}

// An error marked handled without a close leaves the dead connection active, quiet, until
// the program closes it; only then does the disconnect come.
TEST_F(ClientReset, HandledResetWithoutCloseStaysActiveUntilClosed) {
  handle_errors = true;
  connect_raw();
  raw_reset(peer);
  ASSERT_TRUE(pump_until([&] { return log.size() == 2; }));
  pump_for(30);
  EXPECT_EQ(log, (std::vector<std::string>{"connect", "error 10054"}));
  EXPECT_TRUE(client->active());
  client->send("into the void");
  client->close();
  EXPECT_EQ(log.back(), "disconnect");
}

TEST_F(ClientPlainPeer, DataBeforeAnOrderlyClose) {
  connect_raw();
  raw_write(peer, "SIGN_ON:TOC1.0");
  raw_close(peer);
  ASSERT_TRUE(pump_until([&] { return !client->active(); }));
  EXPECT_EQ(client_got, "SIGN_ON:TOC1.0");
  EXPECT_EQ(log.back(), "disconnect");
}

}  // namespace
