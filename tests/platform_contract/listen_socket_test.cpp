// The IRC side over real loopback sockets: accepting with the count already raised, several
// clients, refusing one from the accept handler, closes from either side, and the listener's
// own close and reopen.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "far_end.h"
#include "fixture.h"

namespace {

using namespace contract;
using platform::ServerConnection;

class ListenSocketTest : public ::testing::Test, public PlatformFixture {
 protected:
  void SetUp() override {
    listener = platform.create_listen_socket();
    listener->on_accept = [this](ServerConnection& c) {
      log.push_back("accept " + c.peer_address() + " count " +
                    std::to_string(listener->connection_count()));
      accepted.push_back(&c);
    };
    listener->on_client_read = [this](ServerConnection& c) {
      const std::string bytes = c.receive_all();
      log.push_back("read " + bytes);
      got += bytes;
    };
    listener->on_client_closed = [this](ServerConnection& c) {
      log.push_back(std::string("closed") + (c.closed() ? "" : " (not closed!)") + " count " +
                    std::to_string(listener->connection_count()));
    };
    listener->open();
    port = listener->bound_port();
  }
  void TearDown() override {
    for (const RawSocket s : raw) raw_close(s);
  }
  RawSocket connect_raw() {
    const RawSocket fd = raw_connect(port);
    raw.push_back(fd);
    return fd;
  }

  std::unique_ptr<platform::ListenSocket> listener;
  int port = 0;
  std::vector<ServerConnection*> accepted;
  std::vector<std::string> log;
  std::string got;
  std::vector<RawSocket> raw;
};

TEST_F(ListenSocketTest, AcceptedConnectionAlreadyCounts) {
  EXPECT_TRUE(listener->is_open());
  EXPECT_NE(port, 0);
  connect_raw();
  connect_raw();
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 2; }));
  EXPECT_EQ(log,
            (std::vector<std::string>{"accept 127.0.0.1 count 1", "accept 127.0.0.1 count 2"}));
  EXPECT_EQ(&listener->connection(0), accepted[0]);
  EXPECT_EQ(&listener->connection(1), accepted[1]);
  EXPECT_THROW(listener->connection(2), std::out_of_range);
}

// Bound to 127.0.0.1 alone: the port is not open on the machine's other addresses (another
// loopback address stands in for them here), while a peer that comes from another loopback
// address still reaches it, for the program's accept rule to judge.
TEST_F(ListenSocketTest, ListensOn127001Only) {
  const RawSocket elsewhere = raw_connect_between(0, 0x7F000002, port);
  if (elsewhere != kNoSocket) raw.push_back(elsewhere);
  EXPECT_EQ(elsewhere, kNoSocket) << "the listener answered on 127.0.0.2";
  const RawSocket from_other = raw_connect_between(0x7F000003, 0x7F000001, port);
  ASSERT_NE(from_other, kNoSocket);
  raw.push_back(from_other);
  ASSERT_TRUE(pump_until([&] { return !log.empty(); }));
  EXPECT_EQ(log, (std::vector<std::string>{"accept 127.0.0.3 count 1"}));
}

TEST_F(ListenSocketTest, ReadsEachClientsBytes) {
  const RawSocket a = connect_raw();
  const RawSocket b = connect_raw();
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 2; }));
  raw_write(a, "NICK me\r\n");
  ASSERT_TRUE(pump_until([&] { return got.size() == 9; }));
  raw_write(b, "USER x\r\n");
  ASSERT_TRUE(pump_until([&] { return got.size() == 17; }));
  EXPECT_EQ(got, "NICK me\r\nUSER x\r\n");
  accepted[1]->send(":Gatelink 001 me :Welcome\r\n");
  EXPECT_EQ(raw_read(b, 200), ":Gatelink 001 me :Welcome\r\n");
}

TEST_F(ListenSocketTest, LargeSendToASlowReaderIsQueuedWhole) {
  const RawSocket fd = connect_raw();
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 1; }));
  const std::string payload = pattern(4 * 1024 * 1024);
  accepted[0]->send(payload);  // the system takes a part; the rest waits until it can take more
  std::string received;
  ASSERT_TRUE(pump_until(
      [&] {
        received += raw_read(fd, 1);
        return received.size() >= payload.size();
      },
      30000));
  EXPECT_TRUE(received == payload);
}

// A client that never reads: the queue stops at its cap instead of taking all that is sent,
// and the connection ends there as a close by the client would, inside the send.
TEST_F(ListenSocketTest, AClientThatNeverReadsIsDroppedAtTheQueueCap) {
  connect_raw();
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 1; }));
  const std::string line = pattern(3 * 1024 - 2) + "\r\n";
  constexpr int kLines = 30000;  // about 90 MB, far past the cap
  const std::size_t before = resident_bytes();
  std::size_t peak = before;
  int sent = 0;
  bool dropped = false;
  listener->on_client_closed = [&](ServerConnection& c) {
    EXPECT_TRUE(c.closed());
    EXPECT_EQ(listener->connection_count(), 0u);
    dropped = true;
  };
  for (; sent < kLines && !dropped; ++sent) {
    accepted[0]->send(line);
    if (sent % 256 == 0) {
      platform.process_messages();
      peak = std::max(peak, resident_bytes());
    }
  }
  ASSERT_TRUE(dropped) << "every line was queued";
  // Dropped past the cap, not before it: at least the cap's worth was taken or queued.
  EXPECT_GE(static_cast<std::size_t>(sent) * line.size(), platform::kClientSendQueueCap);
  EXPECT_LT(sent, kLines);
  peak = std::max(peak, resident_bytes());
  EXPECT_LT(peak - before, 4 * platform::kClientSendQueueCap)
      << "resident memory grew by " << (peak - before);
  pump_for(50);
  EXPECT_EQ(listener->connection_count(), 0u);
  EXPECT_TRUE(reports.empty());
}

// The accept handler refuses the connection: it stops counting at once, the client-closed
// handler runs nested, and the object is still good after the close.
TEST_F(ListenSocketTest, AcceptHandlerMayCloseTheNewConnection) {
  listener->on_accept = [this](ServerConnection& c) {
    log.push_back("accept count " + std::to_string(listener->connection_count()));
    c.send("ERROR :Closing Link\r\n");
    c.close();
    log.push_back("after close count " + std::to_string(listener->connection_count()) + " peer " +
                  c.peer_address() + (c.closed() ? " closed" : ""));
  };
  const RawSocket fd = connect_raw();
  ASSERT_TRUE(pump_until([&] { return log.size() == 3; }));
  EXPECT_EQ(log, (std::vector<std::string>{"accept count 1", "closed count 0",
                                           "after close count 0 peer 127.0.0.1 closed"}));
  bool peer_closed = false;
  EXPECT_EQ(raw_read(fd, 2000, &peer_closed), "ERROR :Closing Link\r\n");
  EXPECT_TRUE(peer_closed);
}

// Replies sent inside a read handler may be held for one write, but never past the point where
// the thread waits: a handler that pumps until its answers are there sees them arrive, the
// lines of one read answered in their order. And a handler that returns at once has its
// replies out by the time the round ends.
TEST_F(ListenSocketTest, RepliesFromAHandlerLeaveBeforeTheThreadWaits) {
  const RawSocket fd = connect_raw();
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 1; }));
  std::string expected;
  for (int i = 0; i < 50; ++i) expected += "pong " + std::to_string(i) + "\r\n";
  const std::size_t expected_size = expected.size();
  std::string seen_in_handler;
  bool arrived_in_handler = false;
  listener->on_client_read = [&](ServerConnection& c) {
    const std::string bytes = c.receive_all();
    if (bytes.empty()) return;
    for (int i = 0; i < 50; ++i) {
      c.send("pong " + std::to_string(i) + "\r\n");
      platform.process_messages();  // a read loop's pump point
    }
    // A pumped wait of the gateway's kind: short waits, the far end read in between.
    const double until = wall_ms() + 5000;
    while (seen_in_handler.size() < expected_size && wall_ms() < until) {
      platform.wait_for_message(2);
      platform.process_messages();
      seen_in_handler += raw_read(fd, 1);
    }
    arrived_in_handler = seen_in_handler.size() >= expected_size;
    c.send("last\r\n");
  };
  raw_write(fd, "ping\r\n");
  ASSERT_TRUE(pump_until([&] { return !seen_in_handler.empty(); }));
  EXPECT_TRUE(arrived_in_handler);
  EXPECT_EQ(seen_in_handler.substr(0, expected.size()), expected);
  std::string rest = seen_in_handler.substr(std::min(seen_in_handler.size(), expected.size()));
  // The round that ran the handler is over: its last reply is on its way without more pumping.
  rest += raw_read(fd, 200);
  EXPECT_EQ(rest, "last\r\n");
}

TEST_F(ListenSocketTest, PeerCloseAfterItsLastLine) {
  const RawSocket fd = connect_raw();
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 1; }));
  raw_write(fd, "QUIT\r\n");
  raw_shutdown_write(fd);
  ASSERT_TRUE(pump_until([&] { return listener->connection_count() == 0; }));
  EXPECT_EQ(log, (std::vector<std::string>{"accept 127.0.0.1 count 1", "read QUIT\r\n",
                                           "closed count 0"}));
  EXPECT_TRUE(reports.empty());
}

TEST_F(ListenSocketTest, PeerResetEndsTheConnectionAndIsReported) {
  if (!contract::system_traits().peer_reset_is_seen)
    GTEST_SKIP() << "this system shows a peer's reset as a close";
  const RawSocket fd = connect_raw();
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 1; }));
  raw.pop_back();
  raw_reset(fd);
  ASSERT_TRUE(pump_until([&] { return listener->connection_count() == 0; }));
  EXPECT_EQ(log.back(), "closed count 0");
  EXPECT_THAT(reports, ::testing::ElementsAre(::testing::HasSubstr("10054")));
}

// A read handler that has taken its bytes and pumps messages (a pacing wait) sees the client's
// close inside the pump; bytes that came with the close get their read event first.
TEST_F(ListenSocketTest, PeerCloseLandsInsideAPumpOnceTheBytesAreTaken) {
  const RawSocket fd = connect_raw();
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 1; }));
  bool first = true;
  listener->on_client_read = [&](ServerConnection& c) {
    log.push_back("read " + c.receive_all());
    if (!first) return;
    first = false;
    raw_write(fd, "two");
    raw_shutdown_write(fd);
    const bool gone = pump_until([&] { return listener->connection_count() == 0; });
    log.push_back(std::string("inside the pump: ") + (gone ? "gone" : "still counted") +
                  (c.closed() ? ", closed " : ", open ") + c.peer_address());
  };
  raw_write(fd, "one");
  ASSERT_TRUE(pump_until([&] { return !first && listener->connection_count() == 0; }));
  pump_for(20);
  EXPECT_EQ(
      log, (std::vector<std::string>{"accept 127.0.0.1 count 1", "read one", "read two",
                                     "closed count 0", "inside the pump: gone, closed 127.0.0.1"}));
}

// Bytes the handler has not taken yet keep the close away, however long it pumps; once it has
// taken them, the next round of messages delivers the close.
TEST_F(ListenSocketTest, PeerCloseWaitsUntilTheHandlerTakesItsBytes) {
  const RawSocket fd = connect_raw();
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 1; }));
  bool first = true;
  listener->on_client_read = [&](ServerConnection& c) {
    if (!first) {
      log.push_back("offered again " + c.receive_all());
      return;
    }
    first = false;
    raw_shutdown_write(fd);
    pump_for(100);
    log.push_back("not taken count " + std::to_string(listener->connection_count()));
    log.push_back("read " + c.receive_all());
    const bool gone = pump_until([&] { return listener->connection_count() == 0; });
    log.push_back(std::string("taken: ") + (gone ? "gone" : "still counted"));
  };
  raw_write(fd, "one");
  ASSERT_TRUE(pump_until([&] { return !first && listener->connection_count() == 0; }));
  pump_for(20);
  EXPECT_EQ(log, (std::vector<std::string>{"accept 127.0.0.1 count 1", "not taken count 1",
                                           "read one", "closed count 0", "taken: gone"}));
}

// A handler that pumps and never takes its bytes: the close waits for it to return. Nothing new
// was received meanwhile, so no second read event comes before the close.
TEST_F(ListenSocketTest, PeerCloseAfterAPumpingHandlerThatLeftItsBytes) {
  const RawSocket fd = connect_raw();
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 1; }));
  int calls = 0;
  listener->on_client_read = [&](ServerConnection&) {
    ++calls;
    raw_shutdown_write(fd);
    pump_for(100);
    log.push_back("pumped count " + std::to_string(listener->connection_count()));
  };
  raw_write(fd, "one");
  ASSERT_TRUE(pump_until([&] { return calls > 0 && listener->connection_count() == 0; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"accept 127.0.0.1 count 1", "pumped count 1",
                                           "closed count 0"}));
}

TEST_F(ListenSocketTest, ProgramCloseOfAConnectionRunsClientClosedNested) {
  const RawSocket fd = connect_raw();
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 1; }));
  accepted[0]->send("bye\r\n");
  accepted[0]->close();
  EXPECT_EQ(log.back(), "closed count 0");
  EXPECT_EQ(listener->connection_count(), 0u);
  accepted[0]->close();  // a second close does nothing
  accepted[0]->send("ignored");
  EXPECT_EQ(std::count(log.begin(), log.end(), "closed count 0"), 1);
  bool peer_closed = false;
  EXPECT_EQ(raw_read(fd, 2000, &peer_closed), "bye\r\n");
  EXPECT_TRUE(peer_closed);
}

// A read handler closes its own connection and then still uses it: the object lives until the
// round of messages is over (ASan would see a use after free).
TEST_F(ListenSocketTest, ConnectionOutlivesItsCloseWithinTheHandler) {
  listener->on_client_read = [&](ServerConnection& c) {
    const std::string bytes = c.receive_all();
    c.close();
    log.push_back("read " + bytes + " then " + c.peer_address() + (c.closed() ? " closed" : "") +
                  " left " + c.receive_all());
  };
  const RawSocket fd = connect_raw();
  raw_write(fd, "PASS x\r\n");
  ASSERT_TRUE(
      pump_until([&] { return listener->connection_count() == 0 && accepted.size() == 1; }));
  pump_for(20);
  EXPECT_EQ(log.back(), "read PASS x\r\n then 127.0.0.1 closed left ");
}

TEST_F(ListenSocketTest, ClosingTheListenerDropsEveryConnectionWithoutHandlers) {
  const RawSocket a = connect_raw();
  const RawSocket b = connect_raw();
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 2; }));
  log.clear();
  listener->close();
  EXPECT_FALSE(listener->is_open());
  EXPECT_EQ(listener->connection_count(), 0u);
  EXPECT_EQ(listener->bound_port(), 0);
  EXPECT_EQ(listener->port(), 0) << "the port asked for stays as it was";
  pump_for(30);
  EXPECT_TRUE(log.empty());
  for (const RawSocket fd : {a, b}) {
    bool peer_closed = false;
    raw_read(fd, 2000, &peer_closed);
    EXPECT_TRUE(peer_closed);
  }
  EXPECT_EQ(raw_connect(port), kNoSocket) << "nothing listens any more";
}

TEST_F(ListenSocketTest, DestroyingTheListenerRunsNoHandler) {
  const RawSocket fd = connect_raw();
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 1; }));
  log.clear();
  listener.reset();
  pump_for(30);
  EXPECT_TRUE(log.empty());
  bool peer_closed = false;
  raw_read(fd, 2000, &peer_closed);
  EXPECT_TRUE(peer_closed);
}

// The listener closes itself from a client's read handler (the proxy switch does so): the
// connection it was called for is dropped but its reference stays good.
TEST_F(ListenSocketTest, ListenerMayCloseInsideAClientHandler) {
  listener->on_client_read = [&](ServerConnection& c) {
    listener->close();
    log.push_back(std::string("after listener close: ") + (c.closed() ? "closed " : "open ") +
                  c.peer_address());
  };
  const RawSocket fd = connect_raw();
  raw_write(fd, "x");
  ASSERT_TRUE(pump_until([&] { return !listener->is_open(); }));
  EXPECT_EQ(log.back(), "after listener close: closed 127.0.0.1");
}

// Address reuse: a listener that had a connection can bind its port again at once; while it
// is open, a second listener on that port is refused (with WinSock's "address in use" on the
// systems that say so).
TEST_F(ListenSocketTest, ReopensOnTheSamePortAndRefusesASecondListener) {
  const RawSocket fd = connect_raw();
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 1; }));
  listener->close();
  listener->set_port(port);
  ASSERT_NO_THROW(listener->open());
  EXPECT_EQ(listener->bound_port(), port);
  (void)fd;

  auto second = platform.create_listen_socket();
  second->set_port(port);
  try {
    second->open();
    FAIL() << "a second listener bound the port";
  } catch (const platform::SocketError& e) {
    EXPECT_EQ(platform.error_terms().winsock_number(e.code()),
              contract::system_traits().port_in_use_code);
  }
  EXPECT_FALSE(second->is_open());
  EXPECT_THROW(listener->set_port(port + 1), platform::SocketError);
  EXPECT_NO_THROW(listener->set_port(port));
}

// A handler that pumps messages (a pumped wait) sees the other connections' events inside it;
// each arrival is delivered once.
TEST_F(ListenSocketTest, NestedProcessingDeliversEachArrivalOnce) {
  const RawSocket a = connect_raw();
  const RawSocket b = connect_raw();
  ASSERT_TRUE(pump_until([&] { return accepted.size() == 2; }));
  int empty_reads = 0;
  bool pumped = false;
  listener->on_client_read = [&](ServerConnection& c) {
    const std::string bytes = c.receive_all();
    if (bytes.empty()) ++empty_reads;
    got += bytes;
    if (!pumped) {
      pumped = true;
      pump_for(50);
    }
  };
  raw_write(a, "a");
  raw_write(b, "b");
  ASSERT_TRUE(pump_until([&] { return got.size() == 2; }));
  pump_for(30);
  EXPECT_EQ(empty_reads, 0);
  EXPECT_EQ(got.size(), 2u);
}

}  // namespace
