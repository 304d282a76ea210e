// The sim listener and the clients a test connects through it.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"

namespace {

using platform::ServerConnection;
using platform::SocketError;
using platform::sim::ConnectionPeer;
using platform::sim::ListenerPeer;
using platform::sim::SimPlatform;
using Log = std::vector<std::string>;

struct SimListenSocketTest : ::testing::Test {
  SimPlatform sim;
  std::unique_ptr<platform::ListenSocket> listener = sim.create_listen_socket();
  ListenerPeer& far = sim.peer(*listener);
  Log log;
  std::function<void(ServerConnection&)> while_reading;

  SimListenSocketTest() {
    listener->on_accept = [this](ServerConnection& c) {
      log.push_back("accept " + c.peer_address() +
                    " count=" + std::to_string(listener->connection_count()));
    };
    listener->on_client_read = [this](ServerConnection& c) {
      log.push_back("read " + c.receive_all());
      if (while_reading) {
        auto w = std::move(while_reading);
        w(c);
      }
      log.push_back("read end");
    };
    listener->on_client_closed = [this](ServerConnection& c) {
      log.push_back("closed " + c.peer_address() +
                    " count=" + std::to_string(listener->connection_count()));
    };
    listener->set_port(6667);
    listener->open();
  }

  ConnectionPeer& connect(const std::string& address = "127.0.0.1") {
    auto& c = far.connect_client(address);
    sim.run_pending();
    log.clear();
    return c;
  }
};

TEST_F(SimListenSocketTest, AcceptedConnectionCountsWhenTheHandlerRuns) {
  auto& client = far.connect_client("127.0.0.1");
  EXPECT_EQ(listener->connection_count(), 0u);
  EXPECT_FALSE(client.accepted());
  sim.run_pending();
  EXPECT_EQ(log, (Log{"accept 127.0.0.1 count=1"}));
  EXPECT_TRUE(client.accepted());
  EXPECT_TRUE(client.open());
  EXPECT_EQ(&listener->connection(0), &client.connection());
  EXPECT_THROW(listener->connection(1), std::out_of_range);
}

TEST_F(SimListenSocketTest, ClientBytesAndGatewayReplies) {
  auto& client = connect();
  client.send("NICK joe\r\n");
  client.send("PING a\r\n");
  EXPECT_TRUE(log.empty());
  sim.run_pending();
  EXPECT_EQ(log, (Log{"read NICK joe\r\n", "read end", "read PING a\r\n", "read end"}));
  listener->connection(0).send(":Gatelink PONG a\r\n");
  EXPECT_EQ(client.take_received(), ":Gatelink PONG a\r\n");
  EXPECT_EQ(client.received(), "");
}

TEST_F(SimListenSocketTest, ClientCloseStopsCountingAndRunsTheHandler) {
  auto& client = connect("127.0.0.1");
  client.close();
  sim.run_pending();
  EXPECT_EQ(log, (Log{"closed 127.0.0.1 count=0"}));
  EXPECT_TRUE(client.closed_by_peer());
  EXPECT_FALSE(client.closed());
  EXPECT_TRUE(client.connection().closed());
}

// A read handler that pumps messages (a pacing wait) after taking its bytes sees the client's
// close inside the pump: from then on its lines go nowhere near the dead connection.
TEST_F(SimListenSocketTest, ClientCloseLandsInsideAPumpOnceTheBytesAreTaken) {
  auto& client = connect();
  while_reading = [this](ServerConnection& c) {
    sim.process_messages();
    log.push_back("after pump count=" + std::to_string(listener->connection_count()) +
                  " closed=" + std::to_string(c.closed()));
  };
  client.send("line1\n");
  client.send("line2\n");
  client.close();
  sim.run_pending();
  EXPECT_EQ(log, (Log{"read line1\n", "read line2\n", "read end", "closed 127.0.0.1 count=0",
                      "after pump count=0 closed=1", "read end"}));
  EXPECT_TRUE(client.closed_by_peer());
}

// Bytes a handler has not taken yet keep the close away: it lands at the first message
// processing after receive_all, nested or not, and never before.
TEST_F(SimListenSocketTest, ClientCloseWaitsUntilTheHandlerTakesItsBytes) {
  auto& client = connect();
  listener->on_client_read = [&](ServerConnection& c) {
    sim.process_messages();
    log.push_back("not taken count=" + std::to_string(listener->connection_count()));
    log.push_back("read " + c.receive_all());
    log.push_back("taken count=" + std::to_string(listener->connection_count()));
    sim.process_messages();
    log.push_back("after pump count=" + std::to_string(listener->connection_count()));
  };
  client.send("QUIT :bye\r\n");
  client.close();
  sim.run_pending();
  EXPECT_EQ(log, (Log{"not taken count=1", "read QUIT :bye\r\n", "taken count=1",
                      "closed 127.0.0.1 count=0", "after pump count=0"}));
}

// A handler that pumps but never takes its bytes: the close waits for it to return, and the
// bytes are offered once more first; the handler of that last offer, having taken them, sees
// the close in its own pump.
TEST_F(SimListenSocketTest, BytesNeverTakenInsideThePumpAreOfferedAgainAfterTheHandler) {
  auto& client = connect();
  int calls = 0;
  listener->on_client_read = [&](ServerConnection& c) {
    if (++calls == 1) {
      sim.process_messages();
      log.push_back("pumped count=" + std::to_string(listener->connection_count()));
    } else {
      log.push_back("read " + c.receive_all());
      sim.process_messages();
      log.push_back("taken, pumped count=" + std::to_string(listener->connection_count()));
    }
  };
  client.send("PING x\r\n");
  client.close();
  sim.run_pending();
  EXPECT_EQ(log, (Log{"pumped count=1", "read PING x\r\n", "closed 127.0.0.1 count=0",
                      "taken, pumped count=0"}));
  EXPECT_EQ(calls, 2);
}

TEST_F(SimListenSocketTest, UnreadBytesAreOfferedAgainBeforeTheClientClose) {
  auto& client = connect();
  int calls = 0;
  listener->on_client_read = [&](ServerConnection& c) {
    if (++calls > 1) log.push_back("read " + c.receive_all());
  };
  client.send("QUIT :bye\r\n");
  client.close();
  sim.run_pending();
  EXPECT_EQ(log, (Log{"read QUIT :bye\r\n", "closed 127.0.0.1 count=0"}));
}

TEST_F(SimListenSocketTest, GatewayCloseRunsTheClosedHandlerNested) {
  auto& second = far.connect_client("127.0.0.1");
  listener->on_accept = [this](ServerConnection& c) {
    if (listener->connection_count() > 1) {
      c.close();
      log.push_back("after close count=" + std::to_string(listener->connection_count()));
    }
  };
  auto& third = far.connect_client("127.0.0.1");
  sim.run_pending();
  EXPECT_EQ(log, (Log{"closed 127.0.0.1 count=1", "after close count=1"}));
  EXPECT_TRUE(second.open());
  EXPECT_TRUE(third.closed());
  third.connection().send("dropped");
  EXPECT_EQ(third.received(), "");
  EXPECT_EQ(third.connection().receive_all(), "");
}

// Bound to 127.0.0.1 as the real listeners are: another machine cannot reach it, another
// loopback address can (whether to keep that client is the program's choice).
TEST_F(SimListenSocketTest, OnlyLoopbackPeersReachTheListener) {
  for (const char* address : {"192.168.1.5", "10.0.0.1", "128.0.0.1", "1.127.0.0", ""}) {
    auto& c = far.connect_client(address);
    sim.run_pending();
    EXPECT_TRUE(c.refused()) << address;
    EXPECT_FALSE(c.accepted()) << address;
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(listener->connection_count(), 0u);
  auto& local = far.connect_client("127.0.0.2");
  sim.run_pending();
  EXPECT_TRUE(local.accepted());
  EXPECT_EQ(log, (Log{"accept 127.0.0.2 count=1"}));
}

TEST_F(SimListenSocketTest, ClosingTheListenerDropsEveryConnectionWithoutHandlers) {
  auto& a = connect();
  auto& b = connect("127.0.0.2");
  a.send("pending");
  listener->close();
  sim.run_pending();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(listener->connection_count(), 0u);
  EXPECT_FALSE(listener->is_open());
  EXPECT_TRUE(a.closed());
  EXPECT_TRUE(b.closed());

  auto& late = far.connect_client();
  sim.run_pending();
  EXPECT_TRUE(late.refused()) << "nobody listens";
  EXPECT_TRUE(log.empty());
}

TEST_F(SimListenSocketTest, DestroyingTheListenerRunsNoHandler) {
  auto& a = connect();
  a.send("x");
  a.close();
  listener.reset();
  sim.run_pending();
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(a.closed());
  EXPECT_FALSE(far.exists());
}

TEST_F(SimListenSocketTest, AClosedConnectionStaysUsableInsideTheHandler) {
  auto& client = connect();
  while_reading = [this](ServerConnection& c) {
    listener->close();  // drops c while its handler runs
    log.push_back("closed=" + std::to_string(c.closed()) + " " + c.peer_address());
    c.send("ignored");
  };
  client.send("QUIT :bye\r\n");
  sim.run_pending();
  EXPECT_EQ(log, (Log{"read QUIT :bye\r\n", "closed=1 127.0.0.1", "read end"}));
  EXPECT_EQ(client.received(), "");
}

TEST_F(SimListenSocketTest, PortRulesAndReopening) {
  EXPECT_EQ(far.port(), 6667);
  EXPECT_EQ(listener->bound_port(), 6667);
  EXPECT_EQ(far.open_count(), 1);
  EXPECT_NO_THROW(listener->set_port(6667));
  EXPECT_THROW(listener->set_port(6668), SocketError);
  listener->open();  // open already: nothing
  EXPECT_EQ(far.open_count(), 1);

  // A second listener on the same port, and a port another program holds.
  auto other = sim.create_listen_socket();
  other->set_port(6667);
  try {
    other->open();
    ADD_FAILURE() << "the port is held";
  } catch (const SocketError& e) {
    EXPECT_EQ(e.code(), 10048);
  }
  EXPECT_FALSE(other->is_open());
  EXPECT_EQ(other->bound_port(), 0);
  listener->close();
  EXPECT_EQ(listener->bound_port(), 0);
  EXPECT_NO_THROW(other->open());
  EXPECT_EQ(other->bound_port(), 6667);

  sim.take_port(7000);
  listener->set_port(7000);
  EXPECT_THROW(listener->open(), SocketError);
  EXPECT_EQ(listener->bound_port(), 0);
  sim.free_port(7000);
  listener->open();
  EXPECT_TRUE(listener->is_open());
  EXPECT_EQ(far.open_count(), 2);
}

TEST_F(SimListenSocketTest, PortZeroTakesAFreePort) {
  listener->close();
  listener->set_port(0);
  listener->open();
  EXPECT_GE(listener->port(), 49152);
  EXPECT_EQ(far.port(), listener->port());
  EXPECT_EQ(listener->bound_port(), listener->port());
}

TEST_F(SimListenSocketTest, ListenerOpenFailureReachesTheBoundaryAsAReport) {
  listener->close();
  sim.take_port(6667);
  sim.after(0, [this] { listener->open(); });  // as a click handler would
  sim.run_pending();
  ASSERT_EQ(sim.errors().size(), 1u);
  EXPECT_NE(sim.errors()[0].find("10048"), std::string::npos);
}

}  // namespace
