// The sim client socket and its far end: events arrive only while messages are processed, in
// the order the far end produced them, and a peer-caused ending waits for the read handler.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"

namespace {

using platform::SocketError;
using platform::sim::ClientSocketPeer;
using platform::sim::SimPlatform;
using Log = std::vector<std::string>;

struct SimClientSocketTest : ::testing::Test {
  SimPlatform sim;
  std::unique_ptr<platform::ClientSocket> socket = sim.create_client_socket();
  ClientSocketPeer& server = sim.peer(*socket);
  Log log;
  // What the read handler does after logging what it read; by default nothing.
  std::function<void()> while_reading;
  bool zero_error_code = false;

  SimClientSocketTest() {
    socket->on_connect = [this] { log.push_back("connect " + socket->peer_address()); };
    socket->on_read = [this] {
      log.push_back("read " + socket->receive_all());
      if (while_reading) {
        auto w = std::move(while_reading);  // once
        w();
      }
      log.push_back("read end");
    };
    socket->on_disconnect = [this] {
      log.push_back("disconnect active=" + std::to_string(socket->active()) + " " +
                    socket->peer_address());
    };
    socket->on_error = [this](int& code) {
      log.push_back("error " + std::to_string(code));
      if (zero_error_code) code = 0;
    };
    socket->set_host("toc.example.net");
    socket->set_port(5190);
  }

  void connect() {
    socket->open();
    server.accept_connect("10.1.2.3");
    sim.run_pending();
    log.clear();
  }
};

TEST_F(SimClientSocketTest, ConnectReadAndPeerCloseArriveOnlyWhileProcessing) {
  socket->open();
  EXPECT_TRUE(socket->connecting());
  EXPECT_EQ(server.open_count(), 1);
  EXPECT_EQ(server.host(), "toc.example.net");
  EXPECT_EQ(server.port(), 5190);

  server.accept_connect("10.1.2.3");
  EXPECT_FALSE(socket->active());
  EXPECT_TRUE(log.empty());
  sim.run_pending();
  EXPECT_TRUE(socket->active());
  EXPECT_FALSE(socket->connecting());
  EXPECT_EQ(log, (Log{"connect 10.1.2.3"}));

  server.send("ab");
  server.send("cd");
  EXPECT_EQ(socket->receive_all(), "") << "bytes arrive with their read event";
  sim.run_pending();
  EXPECT_EQ(log, (Log{"connect 10.1.2.3", "read ab", "read end", "read cd", "read end"}));

  socket->send("FLAPON\r\n\r\n");
  socket->send(std::string("\0x", 2));
  EXPECT_EQ(server.take_sent(), std::string("FLAPON\r\n\r\n\0x", 12));
  EXPECT_EQ(server.sent(), "");

  log.clear();
  server.close_from_peer();
  EXPECT_TRUE(socket->active());
  sim.run_pending();
  EXPECT_FALSE(socket->active());
  // The handler can still name the peer it lost; afterwards the address is gone.
  EXPECT_EQ(log, (Log{"disconnect active=0 10.1.2.3"}));
  EXPECT_EQ(socket->peer_address(), "");
  EXPECT_FALSE(server.closed_by_program());
  socket->send("late");
  EXPECT_EQ(server.sent(), "");
}

TEST_F(SimClientSocketTest, OpenDoesNothingWhileConnectingOrActive) {
  socket->open();
  socket->open();
  EXPECT_EQ(server.open_count(), 1);
  server.accept_connect();
  sim.run_pending();
  socket->open();
  EXPECT_EQ(server.open_count(), 1);
  EXPECT_TRUE(socket->active());
}

TEST_F(SimClientSocketTest, HostAndPortChangeOnlyWhileClosed) {
  socket->open();
  EXPECT_NO_THROW(socket->set_host("toc.example.net")) << "the same value is no change";
  EXPECT_NO_THROW(socket->set_port(5190));
  EXPECT_THROW(socket->set_host("other.example.net"), SocketError);
  EXPECT_THROW(socket->set_port(9898), SocketError);
  server.accept_connect();
  sim.run_pending();
  EXPECT_THROW(socket->set_host("other.example.net"), SocketError);
  socket->close();
  socket->set_host("other.example.net");
  socket->set_port(9898);
  socket->open();
  EXPECT_EQ(server.host(), "other.example.net");
  EXPECT_EQ(server.port(), 9898);
  EXPECT_EQ(server.open_count(), 2);
}

TEST_F(SimClientSocketTest, RefusedConnectIsAnErrorEventTheHandlerMayMarkHandled) {
  struct Case {
    bool handled;
    std::size_t errors;
  };
  for (const Case c : {Case{false, 1}, Case{true, 0}}) {
    SCOPED_TRACE(c.handled);
    zero_error_code = c.handled;
    log.clear();
    sim.take_errors();
    socket->open();
    server.refuse_connect(10061);
    sim.run_pending();
    EXPECT_EQ(log, (Log{"error 10061"}));
    EXPECT_FALSE(socket->connecting());
    EXPECT_FALSE(socket->active());
    EXPECT_EQ(sim.errors().size(), c.errors);
  }
  EXPECT_EQ(server.open_count(), 2) << "a refused socket can be opened again";
}

TEST_F(SimClientSocketTest, CloseOfAnActiveSocketRunsTheDisconnectNested) {
  connect();
  log.push_back("before close");
  socket->close();
  log.push_back("after close");
  EXPECT_EQ(log, (Log{"before close", "disconnect active=0 10.1.2.3", "after close"}));
  EXPECT_TRUE(server.closed_by_program());
  socket->close();  // closed already: nothing
  sim.run_pending();
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(SimClientSocketTest, CloseWhileConnectingAbandonsQuietly) {
  socket->open();
  server.accept_connect();
  socket->close();
  sim.run_pending();
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(socket->active());
  EXPECT_FALSE(socket->connecting());
}

TEST_F(SimClientSocketTest, EventsOfAnEarlierConnectionAreDropped) {
  connect();
  server.send("old");
  socket->close();
  socket->open();
  server.accept_connect("10.9.9.9");
  server.send("new");
  log.clear();
  sim.run_pending();
  EXPECT_EQ(log, (Log{"connect 10.9.9.9", "read new", "read end"}));
}

// The decided ordering: what the server sent before it closed is handled before the
// disconnect, even when the read handler lets messages be processed and the close arrives
// meanwhile.
TEST_F(SimClientSocketTest, PeerCloseWaitsForTheReadHandler) {
  connect();
  while_reading = [this] {
    log.push_back("pump");
    sim.process_messages();
    log.push_back("pump done active=" + std::to_string(socket->active()));
  };
  server.send("frame1");
  server.send("frame2");
  server.close_from_peer();
  sim.run_pending();
  EXPECT_EQ(log, (Log{"read frame1", "pump", "read frame2", "read end", "pump done active=1",
                      "read end", "disconnect active=0 10.1.2.3"}));
}

TEST_F(SimClientSocketTest, UnreadBytesAreOfferedAgainBeforeAPeerCausedEnd) {
  for (const bool by_reset : {false, true}) {
    SCOPED_TRACE(by_reset);
    connect();
    zero_error_code = true;
    int calls = 0;
    socket->on_read = [&] {
      // The first read event leaves the bytes waiting.
      if (++calls > 1) log.push_back("read " + socket->receive_all());
    };
    server.send("last words");
    if (by_reset) {
      server.reset(10054);
    } else {
      server.close_from_peer();
    }
    sim.run_pending();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(log,
              (Log{"read last words", by_reset ? "error 10054" : "disconnect active=0 10.1.2.3"}));
    socket->close();
  }
}

TEST_F(SimClientSocketTest, ProgramCloseInsideTheReadHandlerDropsTheHeldDisconnect) {
  connect();
  while_reading = [this] {
    sim.process_messages();  // the peer's close arrives and is held
    socket->close();         // the program closes: its disconnect runs nested, once
    log.push_back("closed");
  };
  server.send("SIGNOFF");
  server.close_from_peer();
  sim.run_pending();
  EXPECT_EQ(log, (Log{"read SIGNOFF", "disconnect active=0 10.1.2.3", "closed", "read end"}));
}

TEST_F(SimClientSocketTest, ResetIsAnErrorEventAndKillsTheConnection) {
  connect();
  zero_error_code = true;
  server.reset(10054);
  sim.run_pending();
  EXPECT_EQ(log, (Log{"error 10054"}));
  EXPECT_TRUE(socket->active()) << "active until the program closes it";
  socket->send("lost");
  EXPECT_EQ(server.sent(), "");
  socket->close();
  EXPECT_EQ(log, (Log{"error 10054", "disconnect active=0 10.1.2.3"}));
  EXPECT_TRUE(sim.errors().empty());
}

TEST_F(SimClientSocketTest, ResetAlsoWaitsForTheReadHandler) {
  connect();
  zero_error_code = true;
  socket->on_error = [this](int& code) {
    log.push_back("error " + std::to_string(code));
    if (code == 10054 && socket->active()) socket->close();
    code = 0;
  };
  while_reading = [this] { sim.process_messages(); };
  server.send("data");
  server.reset(10054);
  sim.run_pending();
  EXPECT_EQ(log, (Log{"read data", "read end", "error 10054", "disconnect active=0 10.1.2.3"}));
}

TEST_F(SimClientSocketTest, AnErrorEventLeavesTheConnectionAsItIs) {
  connect();
  server.error(10060);
  sim.run_pending();
  EXPECT_EQ(log, (Log{"error 10060"}));
  EXPECT_TRUE(socket->active());
  EXPECT_EQ(sim.errors(), (Log{"socket error 10060"})) << "not marked handled";
  socket->send("still");
  EXPECT_EQ(server.sent(), "still");
}

TEST_F(SimClientSocketTest, DestroyingTheSocketRunsNoHandler) {
  connect();
  server.send("pending");
  server.close_from_peer();
  socket.reset();
  sim.run_pending();
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(server.exists());
  EXPECT_FALSE(server.active());
}

TEST_F(SimClientSocketTest, AHandlerMayDestroyItsOwnSocket) {
  connect();
  socket->on_read = [this] { socket.reset(); };
  server.send("x");
  server.close_from_peer();
  sim.run_pending();
  EXPECT_FALSE(server.exists());
  EXPECT_TRUE(sim.errors().empty());
}

TEST_F(SimClientSocketTest, ThrowingHandlerIsReportedAndTheSocketGoesOn) {
  connect();
  socket->on_read = [this] {
    log.push_back("read " + socket->receive_all());
    throw std::runtime_error("parse failed");
  };
  server.send("a");
  server.send("b");
  sim.run_pending();
  EXPECT_EQ(log, (Log{"read a", "read b"}));
  EXPECT_EQ(sim.errors(), (Log{"parse failed", "parse failed"}));
}

TEST_F(SimClientSocketTest, FarEndActionsThatCannotApplyAreTestMistakes) {
  EXPECT_THROW(server.accept_connect(), std::logic_error) << "never opened";
  EXPECT_THROW(server.send("x"), std::logic_error);
  socket->open();
  EXPECT_THROW(server.send("x"), std::logic_error) << "not answered yet";
  server.accept_connect();
  EXPECT_THROW(server.accept_connect(), std::logic_error) << "answered already";
  EXPECT_NO_THROW(server.send("x")) << "queued after the accept";
}

}  // namespace
