// The TOC wire's pure parts: FLAP frames cut from bytes that arrive in chunks of any size,
// frames built at every sequence number and any data length, and the round trips of the text
// encodings. The first byte picks the part; each part checks against a rule restated here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/support/toc_frames.h"
#include "text/byte_queue.h"
#include "toc/encoding.h"
#include "toc/flap.h"

namespace {

unsigned u16_at(std::string_view s, std::size_t at) {
  return static_cast<unsigned>(static_cast<unsigned char>(s[at])) << 8 |
         static_cast<unsigned char>(s[at + 1]);
}

// Fed in chunks, the cutter gives the frames of the whole stream in order, up to and
// including the first SIGNOFF, which it hands over as soon as its header is in.
void cutting(fuzz::Input& in) {
  std::vector<std::size_t> chunks;
  for (unsigned n = in.byte() % 16; n > 0; --n) chunks.push_back(in.u16() % 2048);
  const std::string stream(in.rest());

  std::vector<std::string> expected;  // whole frames; a SIGNOFF only its header
  bool signoff = false;
  {
    std::string left = stream;
    while (!signoff) {
      if (left.size() >= flap::kHeaderSize &&
          static_cast<unsigned char>(left[1]) == flap::kSignoff) {
        expected.push_back(left.substr(0, flap::kHeaderSize));
        signoff = true;
        break;
      }
      std::string frame = test_support::take_frame(left);
      if (frame.empty()) break;
      expected.push_back(std::move(frame));
    }
  }

  text::ByteQueue queue;
  std::vector<flap_frame> got;
  std::size_t fed = 0;
  std::size_t chunk = 0;
  bool stopped = false;
  while (!stopped && fed < stream.size()) {
    std::size_t n = chunks.empty() ? stream.size() : chunks[chunk++ % chunks.size()];
    if (n == 0) n = 1;
    if (n > stream.size() - fed) n = stream.size() - fed;
    queue.append(std::string_view(stream).substr(fed, n));
    fed += n;
    while (auto frame = take_flap_frame(queue)) {
      got.push_back(*frame);
      if (frame->type == flap::kSignoff) {
        stopped = true;  // its handling empties the buffer
        break;
      }
    }
  }

  if (got.size() != expected.size())
    fuzz::fail("frame count " + std::to_string(got.size()) + ", expected " +
                   std::to_string(expected.size()),
               stream);
  for (std::size_t i = 0; i < got.size(); ++i) {
    const std::string& e = expected[i];
    const flap_frame& g = got[i];
    const bool header_ok = g.type == static_cast<unsigned char>(e[1]) && g.seq == u16_at(e, 2) &&
                           g.length == u16_at(e, 4);
    const bool data_ok = g.type == flap::kSignoff
                             ? g.data.size() <= g.length
                             : g.data == std::string_view(e).substr(flap::kHeaderSize);
    if (!header_ok || !data_ok) fuzz::fail("frame " + std::to_string(i) + " differs", stream);
  }
  if (!stopped && queue.size() != stream.size() - [&] {
        std::size_t used = 0;
        for (const auto& e : expected) used += e.size();
        return used;
      }())
    fuzz::fail("the cutter lost or kept bytes", stream);
}

// A built frame carries the next sequence number (0 after 65535 or from a counter out of
// range), at most 65535 bytes of data with the length to match, and cuts back to itself.
void building(fuzz::Input& in) {
  std::int32_t seq = static_cast<std::int32_t>(in.u16() << 16 | in.u16());
  const std::int32_t before = seq;
  const std::uint8_t type = in.byte() % 2 ? flap::kData : flap::kSignon;
  const std::size_t length = in.u16() + (in.byte() % 4) * 0x4000u;
  const std::string pattern(in.rest());
  std::string data;
  data.reserve(length);
  for (std::size_t i = 0; i < length; ++i)
    data += pattern.empty() ? static_cast<char>(i) : pattern[i % pattern.size()];

  const std::string frame = make_flap_frame(seq, type, data);
  const std::int64_t wide = static_cast<std::int64_t>(before) + 1;
  const std::int32_t next = wide > 0xFFFF || wide < 0 ? 0 : static_cast<std::int32_t>(wide);
  if (seq != next)
    fuzz::fail("sequence " + std::to_string(seq) + " after " + std::to_string(before));
  if (frame.size() < flap::kHeaderSize || frame[0] != '*' ||
      static_cast<unsigned char>(frame[1]) != type ||
      u16_at(frame, 2) != static_cast<unsigned>(next))
    fuzz::fail("bad header", frame.substr(0, 16));
  const std::size_t body = u16_at(frame, 4);
  if (frame.size() != flap::kHeaderSize + body) fuzz::fail("length field does not match");
  std::string_view carried = std::string_view(frame).substr(flap::kHeaderSize);
  if (type == flap::kSignon) {
    if (carried.size() < 8 || carried.substr(0, 6) != std::string_view("\0\0\0\x01\0\x01", 6) ||
        u16_at(carried, 6) != carried.size() - 8)
      fuzz::fail("bad SIGNON body", frame.substr(0, 16));
    carried.remove_prefix(8);
  }
  if (std::string_view(data).substr(0, carried.size()) != carried ||
      (carried.size() < data.size() && frame.size() != flap::kHeaderSize + 0xFFFF))
    fuzz::fail("data cut other than at the 16-bit limit");

  text::ByteQueue queue;
  queue.append(frame);
  const auto back = take_flap_frame(queue);
  if (!back || back->type != type || back->seq != next || back->length != body ||
      back->data != std::string_view(frame).substr(flap::kHeaderSize) || !queue.empty())
    fuzz::fail("a built frame does not cut back to itself");
}

std::string unquote(std::string_view quoted) {
  std::string out;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 2 < quoted.size()) ++i;
    out += quoted[i];
  }
  return out;
}

void encodings(fuzz::Input& in) {
  const std::size_t key_size = in.byte() % 12;
  const std::string key(in.take(key_size));
  const std::string text(in.rest());

  // Roasting: "0x", two capital hex digits per byte, and XOR with the key undoes it.
  const std::string roasted = roast_password(text, key);
  if (roasted.size() != 2 + 2 * text.size() || roasted.compare(0, 2, "0x") != 0)
    fuzz::fail("roasted size", roasted);
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto hex = [&](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      fuzz::fail("not a capital hex digit", roasted);
    };
    const int b = hex(roasted[2 + 2 * i]) << 4 | hex(roasted[3 + 2 * i]);
    const int k = key.empty() ? 0 : static_cast<unsigned char>(key[i % key.size()]);
    if ((b ^ k) != static_cast<unsigned char>(text[i])) fuzz::fail("roasting does not undo", text);
  }

  // Quoting: one string for the server's parser, no quote left bare inside, the text back.
  const std::string quoted = toc_quote(text);
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
    fuzz::fail("not enclosed", quoted);
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] == '\\') {
      ++i;
      if (i + 1 >= quoted.size()) fuzz::fail("an escape runs into the closing quote", quoted);
      continue;
    }
    if (std::string_view("\"$()[\\]{}").find(quoted[i]) != std::string_view::npos)
      fuzz::fail("a special left bare", quoted);
  }
  if (unquote(quoted) != text) fuzz::fail("quoting does not undo", text);

  // Normalizing: capitals to small letters only, and once is enough.
  const std::string normal = normalize_name(text);
  if (normal.size() != text.size() || normalize_name(normal) != normal)
    fuzz::fail("normalize", text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char want = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    if (normal[i] != want) fuzz::fail("normalize changed a byte it must keep", text);
  }

  // Escaping: printable bytes as they are, every other one as <decimal>.
  std::string escaped_expected;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c <= 0x7F)
      escaped_expected += ch;
    else
      escaped_expected += "<" + std::to_string(c) + ">";
  }
  if (escape_controls(text) != escaped_expected) fuzz::fail("escape_controls", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  switch (in.byte() % 3) {
    case 0:
      cutting(in);
      break;
    case 1:
      building(in);
      break;
    default:
      encodings(in);
      break;
  }
  return 0;
}
