#include "toc/flap.h"

#include <gtest/gtest.h>

#include <random>
#include <limits>
#include <string>
#include <vector>

#include "gateway/gateway.h"

namespace {

// Takes ints so that values above 0x7F can be listed without a narrowing error; the cast keeps the
// low 8 bits of each.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

std::string hex(std::string_view s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    // Where char is signed, a byte such as 0xE9 would be negative and index before the table;
    // unsigned, it gives E and 9.
    const auto c = static_cast<unsigned char>(ch);
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A TOC socket that records every write it is given; like the real ones it ignores writes
// while not connected.
class RecordingSocket : public platform::ClientSocket {
 public:
  std::vector<std::string> writes;
  bool is_active = true;

  void set_host(const std::string& h) override { host_ = h; }
  std::string host() const override { return host_; }
  void set_port(int p) override { port_ = p; }
  int port() const override { return port_; }
  void open() override {}
  void close() override { is_active = false; }
  bool active() const override { return is_active; }
  bool connecting() const override { return false; }
  std::string receive_all() override { return {}; }
  void send(std::string_view b) override {
    if (is_active) writes.emplace_back(b);
  }
  std::string peer_address() const override { return is_active ? "127.0.0.1" : ""; }
  std::string peer_name(std::uint32_t) override { return {}; }

 private:
  std::string host_;
  int port_ = 0;
};

class FlapTest : public ::testing::Test {
 protected:
  FlapTest() { gw.toc.toc_socket = &socket; }
  TGateway gw;
  RecordingSocket socket;
};

// --- building ---

struct BuildCase {
  const char* what;
  std::uint8_t type;
  std::string data;
  std::int32_t seq_before;
  std::string frame;
};

TEST_F(FlapTest, BuildsFramesByteForByte) {
  const std::string init_done = std::string("toc_init_done") + '\0';
  const BuildCase cases[] = {
      {"SIGNON abc", 1, "abc", 0x1233,
       bytes({0x2A, 0x01, 0x12, 0x34, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x03,
              0x61, 0x62, 0x63})},
      {"SIGNON empty name", 1, "", 7,
       bytes({0x2A, 0x01, 0x00, 0x08, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00})},
      {"toc_init_done", 2, init_done, 0x00FF,
       bytes({0x2A, 0x02, 0x01, 0x00, 0x00, 0x0E}) + init_done},
      {"empty DATA", 2, "", 41, bytes({0x2A, 0x02, 0x00, 0x2A, 0x00, 0x00})},
      {"other types carry the data as it is", 5, "xy", 0xFFFE,
       bytes({0x2A, 0x05, 0xFF, 0xFF, 0x00, 0x02, 'x', 'y'})},
  };
  for (const auto& c : cases) {
    gw.toc.flap_seq = c.seq_before;
    EXPECT_EQ(hex(make_flap_frame(gw.toc.flap_seq, c.type, c.data)), hex(c.frame)) << c.what;
    EXPECT_EQ(gw.toc.flap_seq, c.seq_before + 1 > 0xFFFF ? 0 : c.seq_before + 1) << c.what;
  }
}

TEST_F(FlapTest, SequenceWrapsFrom65535To0) {
  gw.toc.flap_seq = 65534;
  const std::vector<int> expected = {65535, 0, 1, 2};
  for (int seq : expected) {
    const std::string frame = make_flap_frame(gw.toc.flap_seq, flap::kData, "x");
    EXPECT_EQ(hex(frame.substr(2, 2)), hex(bytes({seq >> 8, seq & 0xFF})));
    EXPECT_EQ(gw.toc.flap_seq, seq);
  }
}

// A counter outside the sequence's range, whatever put it there, starts the sequence again at
// 0; the largest int must not be stepped past its range (the sanitizer build traps on that).
TEST(FlapSequence, ACounterOutsideTheRangeStartsAgainAtZero) {
  // 65535 is the last number in range, where the ordinary wrap happens; the others lie outside.
  // Each is copied into seq because the builder changes the counter it is given.
  for (const std::int32_t counter : {std::numeric_limits<std::int32_t>::max(), 65535, 65536, -1,
                                     std::numeric_limits<std::int32_t>::min()}) {
    std::int32_t seq = counter;
    const std::string frame = make_flap_frame(seq, flap::kData, "x");
    EXPECT_EQ(seq, 0) << counter;
    EXPECT_EQ(frame.substr(2, 2), std::string(2, '\0')) << counter;
  }
}

TEST_F(FlapTest, DataBeyondTheLengthFieldIsCutToFit) {
  const std::string big(70000, 'a');
  const std::string data = make_flap_frame(gw.toc.flap_seq, flap::kData, big);
  EXPECT_EQ(data.size(), 6u + 65535u);
  EXPECT_EQ(hex(data.substr(4, 2)), "FF FF");
  // The 8 bytes before the name count towards the 65535, so the name is cut to 65527, 0xFFF7, and
  // its own length field at bytes 12 and 13 must say so too.
  const std::string signon = make_flap_frame(gw.toc.flap_seq, flap::kSignon, big);
  EXPECT_EQ(signon.size(), 6u + 65535u);
  EXPECT_EQ(hex(signon.substr(4, 2)), "FF FF");
  EXPECT_EQ(hex(signon.substr(12, 2)), "FF F7");
}

// --- sending ---

TEST_F(FlapTest, CommandGoesOutAsOneDataFrameWithItsNul) {
  gw.toc.flap_seq = 0x1233;
  toc_send_command(gw.toc, "toc_init_done");
  ASSERT_EQ(socket.writes.size(), 1u);
  EXPECT_EQ(hex(socket.writes[0]),
            hex(bytes({0x2A, 0x02, 0x12, 0x34, 0x00, 0x0E}) + "toc_init_done" + '\0'));
}

// A NUL ends a command on the wire: one inside (a screen name from the server, say) is left
// out rather than letting the rest become a command of its own.
TEST_F(FlapTest, NulInsideACommandIsLeftOut) {
  gw.toc.flap_seq = 0x1233;
  // 37 counts both inner NULs, where the literal alone would stop at the first. Without them 35
  // bytes are left, and the closing NUL makes the 36, 0x24, in the header.
  toc_send_command(gw.toc, std::string("toc_send_im b\0ob \"x\0toc_set_info pwn\"", 37));
  ASSERT_EQ(socket.writes.size(), 1u);
  EXPECT_EQ(hex(socket.writes[0]), hex(bytes({0x2A, 0x02, 0x12, 0x34, 0x00, 0x24}) +
                                       "toc_send_im bob \"xtoc_set_info pwn\"" + '\0'));
}

TEST_F(FlapTest, FlaponLineLeavesUnframedInOneWrite) {
  toc_send(gw.toc, "FLAPON\r\n\r\n");
  ASSERT_EQ(socket.writes.size(), 1u);
  EXPECT_EQ(socket.writes[0], "FLAPON\r\n\r\n");
}

TEST_F(FlapTest, PausedConnectionDropsFramesButSpendsTheirNumbers) {
  gw.toc.flap_seq = 100;
  gw.toc.toc_paused = true;
  toc_send_command(gw.toc, "toc_send_im bob \"one\"");
  toc_send(gw.toc,
           make_flap_frame(gw.toc.flap_seq, flap::kData, std::string("toc_add_buddy a") + '\0'));
  toc_send_command(gw.toc, "toc_set_away");
  EXPECT_TRUE(socket.writes.empty());
  EXPECT_EQ(gw.toc.flap_seq, 103);

  // Nothing was queued: resuming sends only what comes after.
  gw.toc.toc_paused = false;
  toc_send_command(gw.toc, "toc_init_done");
  ASSERT_EQ(socket.writes.size(), 1u);
  EXPECT_EQ(hex(socket.writes[0].substr(2, 2)), "00 68");
}

TEST_F(FlapTest, SendingWithoutAConnectionDoesNothing) {
  socket.is_active = false;
  toc_send_command(gw.toc, "toc_init_done");
  EXPECT_TRUE(socket.writes.empty());
  // The counter moves from 0 to 1 though nothing was written, and to 2 below with no socket at
  // all: a missing connection does not stop the number being spent.
  EXPECT_EQ(gw.toc.flap_seq, 1);
  gw.toc.toc_socket = nullptr;
  toc_send_command(gw.toc, "toc_init_done");
  EXPECT_EQ(gw.toc.flap_seq, 2);
}

// --- reading and cutting ---

std::string frame_bytes(int type, int seq, std::string_view data) {
  // Unlike make_flap_frame, this takes the sequence as given and adds nothing before SIGNON data,
  // so tests can write the stream they want. The length field has two bytes, so data has to stay
  // within 65535.
  const auto n = data.size();
  return bytes({'*', type, seq >> 8, seq & 0xFF, static_cast<int>(n >> 8),
                static_cast<int>(n & 0xFF)}) +
         std::string(data);
}

struct HeaderCase {
  const char* what;
  std::string buffer;
  int type, seq, length;
  std::string data;
};

// Missing header bytes read as 0, each in its own place: a lone 0x12 for the sequence gives
// 0x1200. length is what the header claims and data what the buffer really has of it, so the two
// must be compared to know whether the frame is complete.
TEST(ReadFlapHeader, TakesWhatIsThereAndNothingMore) {
  const HeaderCase cases[] = {
      {"empty", "", 0, 0, 0, ""},
      {"start byte only", "*", 0, 0, 0, ""},
      {"type only", bytes({'*', 2}), 2, 0, 0, ""},
      {"half a sequence", bytes({'*', 2, 0x12}), 2, 0x1200, 0, ""},
      {"no length low byte", bytes({'*', 2, 0x12, 0x34, 0xFF}), 2, 0x1234, 0xFF00, ""},
      {"header only", bytes({'*', 2, 0x12, 0x34, 0xFF, 0xFF}), 2, 0x1234, 65535, ""},
      {"claims 65535, has 3", bytes({'*', 2, 0, 1, 0xFF, 0xFF}) + "abc", 2, 1, 65535, "abc"},
      {"more than it claims", frame_bytes(2, 7, "ab") + "cd", 2, 7, 2, "ab"},
      {"start byte is not looked at", bytes({'#', 4, 0, 9, 0, 1, 'z'}), 4, 9, 1, "z"},
      {"type 255", bytes({0, 0xFF, 0xFF, 0xFF, 0, 0}), 255, 65535, 0, ""},
  };
  for (const auto& c : cases) {
    const flap_frame f = read_flap_header(c.buffer);
    EXPECT_EQ(f.type, c.type) << c.what;
    EXPECT_EQ(f.seq, c.seq) << c.what;
    EXPECT_EQ(f.length, c.length) << c.what;
    EXPECT_EQ(f.data, c.data) << c.what;
  }
}

TEST(TakeFlapFrame, TwoFramesAndAPieceOfAThird) {
  text::ByteQueue buffer;
  const std::string third = frame_bytes(2, 3, std::string("IM_IN:bob:F:hi") + '\0');
  // The buffer will be left with 4 of the third frame's 21 bytes. A take that fails must remove
  // nothing, or the later appends would no longer line up with the header.
  buffer.append(frame_bytes(2, 1, "SIGN_ON:TOC1.0") + frame_bytes(1, 2, "") + third.substr(0, 4));

  auto first = take_flap_frame(buffer);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, 2);
  EXPECT_EQ(first->seq, 1);
  EXPECT_EQ(first->data, "SIGN_ON:TOC1.0");
  auto second = take_flap_frame(buffer);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->type, 1);
  EXPECT_EQ(second->length, 0);
  EXPECT_FALSE(take_flap_frame(buffer));
  EXPECT_EQ(buffer.size(), 4u);

  buffer.append(third.substr(4, 5));  // header complete, data not yet
  EXPECT_FALSE(take_flap_frame(buffer));
  EXPECT_EQ(buffer.size(), 9u);

  buffer.append(third.substr(9));
  auto last = take_flap_frame(buffer);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->seq, 3);
  EXPECT_EQ(last->data, std::string("IM_IN:bob:F:hi") + '\0');
  EXPECT_TRUE(buffer.empty());
}

TEST(TakeFlapFrame, OtherTypesAreCutAndHandedOver) {
  text::ByteQueue buffer;
  buffer.append(frame_bytes(5, 9, "") + frame_bytes(0, 10, "keep") + frame_bytes(2, 11, "x"));
  auto keepalive = take_flap_frame(buffer);
  ASSERT_TRUE(keepalive);
  EXPECT_EQ(keepalive->type, 5);
  auto zero = take_flap_frame(buffer);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->type, 0);
  EXPECT_EQ(zero->data, "keep");
  auto data = take_flap_frame(buffer);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->data, "x");
  EXPECT_TRUE(buffer.empty());
}

TEST(TakeFlapFrame, SignoffIsHandedOverAtOnceAndLeftInPlace) {
  text::ByteQueue buffer;
  // Claims 10 bytes and has 3. A DATA frame would wait for the rest; SIGNOFF is returned with what
  // there is and stays in the buffer, so a caller that loops until nothing comes back must stop on
  // it itself.
  const std::string incomplete = bytes({'*', 4, 0, 5, 0, 10}) + "abc";
  buffer.append(incomplete);
  auto signoff = take_flap_frame(buffer);
  ASSERT_TRUE(signoff);
  EXPECT_EQ(signoff->type, 4);
  EXPECT_EQ(signoff->seq, 5);
  EXPECT_EQ(signoff->length, 10);
  EXPECT_EQ(signoff->data, "abc");
  EXPECT_EQ(buffer, incomplete);

  // Behind a complete frame, and with frames after it.
  text::ByteQueue mixed;
  const std::string rest = frame_bytes(4, 6, "") + frame_bytes(2, 7, "late");
  mixed.append(frame_bytes(2, 5, "early") + rest);
  ASSERT_EQ(take_flap_frame(mixed)->data, "early");
  auto again = take_flap_frame(mixed);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->type, 4);
  EXPECT_EQ(mixed, rest);
}

TEST(TakeFlapFrame, ShortBuffersWait) {
  for (std::size_t n = 0; n < 6; ++n) {
    text::ByteQueue buffer;
    buffer.append(bytes({'*', 4, 0, 1, 0, 0}).substr(0, n));  // even a SIGNOFF needs a header
    EXPECT_FALSE(take_flap_frame(buffer)) << n;
    EXPECT_EQ(buffer.size(), n);
  }
  text::ByteQueue huge;
  huge.append(bytes({'*', 2, 0, 1, 0xFF, 0xFF}) + std::string(65534, 'q'));
  EXPECT_FALSE(take_flap_frame(huge));
  huge.append("q");
  auto full = take_flap_frame(huge);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->data.size(), 65535u);
  EXPECT_TRUE(huge.empty());
}

TEST_F(FlapTest, EveryTypeByteSurvivesARoundTrip) {
  for (int type = 0; type < 256; ++type) {
    text::ByteQueue buffer;
    const std::string frame =
        make_flap_frame(gw.toc.flap_seq, static_cast<std::uint8_t>(type), "payload");
    buffer.append(frame);
    auto f = take_flap_frame(buffer);
    ASSERT_TRUE(f) << type;
    EXPECT_EQ(f->type, type);
    EXPECT_EQ(f->seq, gw.toc.flap_seq);
    if (type == flap::kSignon) {
      EXPECT_EQ(f->data, frame.substr(6));
    } else {
      EXPECT_EQ(f->data, "payload");
    }
    EXPECT_EQ(buffer.size(), type == flap::kSignoff ? frame.size() : 0u) << type;
  }
}

// Random bytes in random chunks, cut the way the read loop does: whatever the bytes say, the
// frames cut are exactly the stream's bytes, in order, and no read goes past the buffer.
TEST(TakeFlapFrame, ArbitraryStreamsAreCutConsistently) {
  // A fixed seed gives the same streams on each run, so a round named in a failure can be
  // repeated.
  std::mt19937 rng(20240601);
  for (int round = 0; round < 300; ++round) {
    std::string stream;
    const int pieces = static_cast<int>(rng() % 20);
    for (int i = 0; i < pieces; ++i) {
      // About a third of the pieces are noise with no proper header, so the frames behind them are
      // cut wherever the bytes then happen to fall.
      if (rng() % 3 == 0) {
        const int n = static_cast<int>(rng() % 12);
        for (int k = 0; k < n; ++k) stream += static_cast<char>(rng() & 0xFF);
      } else {
        std::string data(rng() % 40, '\0');
        for (auto& c : data) c = static_cast<char>(rng() & 0xFF);
        int type = static_cast<int>(rng() % 7);
        // About half of the SIGNOFFs are turned into DATA, as a SIGNOFF ends the round and leaves
        // the rest of the stream untested.
        if (type == 4 && rng() % 2) type = 2;
        stream += frame_bytes(type, static_cast<int>(rng() & 0xFFFF), data);
      }
    }

    text::ByteQueue buffer;
    std::size_t fed = 0, cut = 0;  // bytes appended / bytes taken out as frames
    bool signed_off = false;
    while (fed < stream.size() && !signed_off) {
      const std::size_t chunk = std::min<std::size_t>(1 + rng() % 30, stream.size() - fed);
      buffer.append(std::string_view(stream).substr(fed, chunk));
      fed += chunk;
      while (!buffer.empty()) {
        const std::size_t before = buffer.size();
        auto f = take_flap_frame(buffer);
        if (!f) break;
        ASSERT_LE(f->data.size(), f->length);
        // Everything but the start byte, which is not kept.
        const std::string header_tail =
            bytes({f->type, f->seq >> 8, f->seq & 0xFF, f->length >> 8, f->length & 0xFF});
        // cut + 1 steps over the start byte; the 5 header bytes rebuilt from the fields, and the
        // data, must be the stream's next ones.
        ASSERT_EQ(hex(header_tail + f->data), hex(stream.substr(cut + 1, 5 + f->data.size())))
            << "round " << round;
        if (f->type == flap::kSignoff) {
          ASSERT_EQ(buffer.size(), before);
          signed_off = true;
          break;
        }
        ASSERT_EQ(f->data.size(), f->length);
        ASSERT_EQ(before - buffer.size(), 6u + f->length);
        cut += 6u + f->length;
      }
    }
    // Whether the loop ran dry or stopped at a SIGNOFF, what was fed and not cut is still there,
    // in order.
    EXPECT_EQ(hex(buffer.str()), hex(stream.substr(cut, fed - cut))) << "round " << round;
  }
}

TEST(FlapMessageText, DropsTrailingNulsOnly) {
  struct Case {
    std::string data;
    std::string text;
  } cases[] = {
      {std::string("IM_IN:bob:F:hi") + '\0', "IM_IN:bob:F:hi"},
      {"SIGN_ON:TOC1.0", "SIGN_ON:TOC1.0"},
      {std::string("x\0\0\0", 4), "x"},
      {std::string("\0a\0b\0", 5), std::string("\0a\0b", 4)},
      {std::string("\0\0", 2), ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    flap_frame f;
    f.type = flap::kData;
    f.data = c.data;
    // The length counts the trailing NULs, so the text can come out shorter than the frame claims.
    f.length = static_cast<std::uint16_t>(c.data.size());
    EXPECT_EQ(flap_message_text(f), c.text);
  }
}

}  // namespace
