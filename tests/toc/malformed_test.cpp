// Whatever the server sends, the gateway neither crashes nor reads outside its buffers (this
// program is meant for the ASan+UBSan build): broken messages of every kind, a header that
// claims the largest frame, every byte value, and a seeded stream of random frames.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/toc/toc_session.h"
#include "toc/buddies.h"

namespace {

using namespace toc_test;

// Holds each byte value once, NUL first. The counter is an int because the loop ends at 256, a
// value a char cannot hold.
std::string all_bytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

// Run after each delivery: the simulator recorded no error, the reading flag is down again, and
// buddy_last is the index of the last table entry. With one buddy that index is 0, with none it is
// -1.
void expect_sound(TocSession& s) {
  EXPECT_TRUE(s.sim.errors().empty()) << (s.sim.errors().empty() ? "" : s.sim.errors()[0]);
  EXPECT_FALSE(s.gw.toc.toc_reading);
  EXPECT_EQ(s.gw.toc.buddy_last + 1, static_cast<int>(s.gw.toc.buddies.size()));
}

const char* const kPrefixes[] = {
    "UPDATE_BUDDY:", "IM_IN:", "NICK:", "PAUSE", "SIGN_ON:", "CONFIG:", "ERROR:", "EVILED:", ""};

TEST(MalformedInput, BrokenMessagesOfEveryKind) {
  const std::vector<std::string> messages = {"UPDATE_BUDDY:",
                                             "UPDATE_BUDDY:bob",
                                             "UPDATE_BUDDY:bob:",
                                             "UPDATE_BUDDY::::::",
                                             "UPDATE_BUDDY:bob:T",
                                             "UPDATE_BUDDY:bob:T:",
                                             "UPDATE_BUDDY:::T:::::::::",
                                             "UPDATE_BUDDY",
                                             "IM_IN:",
                                             "IM_IN:bob",
                                             "IM_IN:bob:",
                                             "IM_IN:bob:T",
                                             "IM_IN::::",
                                             "IM_IN:bob:F:<",
                                             "IM_IN:bob:F:<a href=",
                                             "IM_IN:bob:F:&",
                                             "IM_IN:bob:F:&#",
                                             "IM_IN:bob:F:&#99999999999;",
                                             "IM_IN:bob:F:/me",
                                             "IM_IN:bob:F:\r",
                                             "IM_IN:bob:F:\r\r\r",
                                             "IM_IN:bob:F:\n\r",
                                             "NICK:",
                                             "NICK",
                                             "SIGN_ON:",
                                             "SIGN_ON",
                                             "PAUSE",
                                             "PAUSEPAUSE",
                                             "CONFIG:",
                                             "CONFIG",
                                             "CONFIG:b",
                                             "CONFIG:b ",
                                             "CONFIG:\n\n\n",
                                             "CONFIG:b \r",
                                             "CONFIG:\rb x\r\n",
                                             "ERROR:",
                                             "ERROR",
                                             "ERROR:9",
                                             "ERROR:90",
                                             "ERROR:901",
                                             "ERROR:901:",
                                             "ERROR:901::",
                                             "ERROR:::",
                                             "ERROR:+12",
                                             "ERROR: 98",
                                             "ERROR:\xFF\xFF\xFF",
                                             ":",
                                             "::::",
                                             "\0\0\0",
                                             std::string(3000, ':'),
                                             "IM_IN:" + std::string(3000, ':'),
                                             "CONFIG:" + std::string(3000, '\n'),
                                             "UPDATE_BUDDY:" + std::string(3000, 'x')};
  TocSession s;
  s.sign_on_with_buddies();
  for (const auto& m : messages) {
    for (bool nul : {false, true}) {
      SCOPED_TRACE(m.substr(0, 40));
      if (!s.gw.toc.toc_socket->active()) s.sign_on();
      s.server_sends(server_data(m, 3, nul));
      expect_sound(s);
      s.sim.advance(3000);  // the timers and the waits of a resuming SIGN_ON
    }
  }
  s.lines();
}

TEST(MalformedInput, EveryByteValueAfterEveryPrefix) {
  TocSession s;
  s.sign_on_with_buddies();
  for (const char* p : kPrefixes) {
    SCOPED_TRACE(p);
    if (!s.gw.toc.toc_socket->active()) s.sign_on();
    s.server_sends(server_data(std::string(p) + all_bytes()));
    // The bytes contain a colon themselves (58), so the first field ends after the values 0 to 57
    // and the rest spills into later fields.
    s.server_sends(server_data(std::string(p) + all_bytes() + ":" + all_bytes() + ":"));
    expect_sound(s);
    s.sim.advance(3000);
  }
  // And as a raw stream of frames of every type.
  std::string stream;
  // Type 4 would end the connection and leave the later frames unread, so 5 takes its place.
  for (int type = 0; type < 256; ++type) stream += flap_frame(type == 4 ? 5 : type, 1, all_bytes());
  if (!s.gw.toc.toc_socket->active()) s.sign_on();
  s.server_sends(stream);
  expect_sound(s);
}

TEST(MalformedInput, HeaderClaimingTheLargestFrameWaitsForItsData) {
  TocSession s;
  s.sign_on();
  const std::string data(65535, '\xFF');
  const std::string frame = flap_frame(2, 0xFFFF, data);
  s.server_sends(frame.substr(0, 6));
  s.server_sends(frame.substr(6, 40000));
  EXPECT_TRUE(s.events().empty());
  EXPECT_EQ(s.gw.toc.toc_buffer.size(), 40006u);
  s.server_sends(frame.substr(40006) + server_data("IM_IN:bob:F:after"));
  const Events events = s.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(
      events[0].starts_with(told("Recieved unknown frame: SEQ: 65535 Type: 2 Size: 65535 "
                                 "Data:\"<255><255>")))
      << events[0].substr(0, 80);
  EXPECT_EQ(events[1], im("bob", "after"));
  expect_sound(s);

  // A SIGNOFF is acted on before its claimed data arrives.
  s.server_sends(flap_frame(4, 1, "").substr(0, 4) + u16(65535) + "abc");
  EXPECT_FALSE(s.gw.toc.toc_socket->active());
  EXPECT_TRUE(s.gw.toc.toc_buffer.empty());
  expect_sound(s);
}

TEST(MalformedInput, SeededRandomFramesInRandomPieces) {
  std::mt19937 random(12345);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const std::string alphabet = std::string(":\r\n<>&;/bTFme 0123") + all_bytes();
  TocSession s;
  s.sign_on_with_buddies();
  for (int round = 0; round < 1500; ++round) {
    if (!s.gw.toc.toc_socket->active()) s.sign_on();
    std::string stream;
    const int frames = pick(1, 6);
    for (int f = 0; f < frames; ++f) {
      std::string data = kPrefixes[pick(0, 8)];
      const int n = pick(0, 120);
      for (int i = 0; i < n; ++i)
        data += alphabet[static_cast<std::size_t>(pick(0, static_cast<int>(alphabet.size()) - 1))];
      int type = pick(0, 9) < 8 ? 2 : pick(0, 6);
      if (type == 4 && pick(0, 3) != 0) type = 2;  // keep most connections alive for a while
      stream +=
          flap_frame(static_cast<unsigned>(type), static_cast<unsigned>(pick(0, 65535)), data);
    }
    if (pick(0, 9) == 0) stream += std::string(static_cast<std::size_t>(pick(1, 5)), '\x2A');
    // Delivered in random pieces, some reads arriving while the loop lets messages run.
    std::size_t at = 0;
    while (at < stream.size()) {
      const auto len = static_cast<std::size_t>(pick(1, 64));
      s.toc().send(stream.substr(at, len));
      at += len;
    }
    s.sim.run_pending();
    if (pick(0, 20) == 0) s.sim.advance(static_cast<std::uint32_t>(pick(0, 8000)));
    ASSERT_TRUE(s.sim.errors().empty()) << "round " << round << ": " << s.sim.errors()[0];
    ASSERT_FALSE(s.gw.toc.toc_reading);
    ASSERT_EQ(s.gw.toc.buddy_last + 1, static_cast<int>(s.gw.toc.buddies.size()));
    s.lines();
    s.events();
    s.toc().take_sent();
  }
}

}  // namespace
