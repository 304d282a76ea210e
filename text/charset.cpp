#include "text/charset.h"

#include <array>
#include <cstdint>

#include "text/html2text.h"

namespace text {
namespace {

// Windows-1252's bytes 0x80 to 0x9F; 0 where it assigns none.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98
};

char32_t cp1252_char(unsigned char byte) {
  if (byte < 0x80 || byte >= 0xA0) return byte;
  const char16_t c = kHigh[byte - 0x80];
  return c != 0 ? c : byte;
}

// The Windows-1252 byte of a code point, or -1 when it has none.
int cp1252_byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == c || (kHigh[i] == 0 && c == 0x80 + i)) return static_cast<int>(0x80 + i);
  return -1;
}

// One well-formed UTF-8 sequence at the front of `s`: its code point and length, or length
// 0 when the front is no such sequence (a stray byte, an overlong form, a surrogate, a cut).
struct decoded {
  char32_t c = 0;
  std::size_t length = 0;
};

decoded decode_one(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t n = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, c = b0 & 0x1F, least = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, c = b0 & 0x0F, least = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, c = b0 & 0x07, least = 0x10000;
  } else {
    return {};
  }
  if (s.size() < n) return {};
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {};
    c = (c << 6) | (b & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, n};
}

}  // namespace

std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    if (c >= 0xD800 && c <= 0xDFFF) return {};
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string utf8_to_cp1252_html(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const decoded d = decode_one(utf8);
    if (d.length == 0) {  // not UTF-8: the byte is Windows-1252 already
      out += utf8[0];
      utf8.remove_prefix(1);
      continue;
    }
    utf8.remove_prefix(d.length);
    const int byte = cp1252_byte(d.c);
    if (byte >= 0)
      out += static_cast<char>(byte);
    else
      out.append("&#").append(std::to_string(static_cast<std::uint32_t>(d.c))).append(";");
  }
  return out;
}

std::string cp1252_to_utf8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size());
  for (const char b : cp1252) {
    if (static_cast<unsigned char>(b) < 0x80)
      out += b;
    else
      out += utf8_of(cp1252_char(static_cast<unsigned char>(b)));
  }
  return out;
}

}  // namespace text

namespace {

// "&#N;" or "&#xH;" at the front of `s`: the character it stands for and the reference's
// length, or length 0. Control characters and what is no character stay as written.
struct reference_found {
  char32_t c = 0;
  std::size_t length = 0;
};

reference_found numeric_reference(std::string_view s) {
  if (s.size() < 4 || s[0] != '&' || s[1] != '#') return {};
  const bool hex = s[2] == 'x' || s[2] == 'X';
  std::size_t i = hex ? 3 : 2;
  const std::size_t first_digit = i;
  std::uint32_t value = 0;
  // Eight digits reach past U+10FFFF in either base; more would only overflow.
  for (; i < s.size() && i - first_digit < 8; ++i) {
    const char ch = s[i];
    int digit = -1;
    if (ch >= '0' && ch <= '9')
      digit = ch - '0';
    else if (hex && ch >= 'a' && ch <= 'f')
      digit = ch - 'a' + 10;
    else if (hex && ch >= 'A' && ch <= 'F')
      digit = ch - 'A' + 10;
    if (digit < 0) break;
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
  }
  if (i == first_digit || i >= s.size() || s[i] != ';') return {};
  if (value < 0x20 || value == 0x7F || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return {};
  return {static_cast<char32_t>(value), i + 1};
}

std::string decode_numeric_references(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t at = 0; at < t.size();) {
    const std::size_t amp = t.find("&#", at);
    if (amp == std::string_view::npos) {
      out.append(t.substr(at));
      break;
    }
    out.append(t.substr(at, amp - at));
    const reference_found r = numeric_reference(t.substr(amp));
    if (r.length == 0) {
      out += '&';
      at = amp + 1;
      continue;
    }
    out += text::utf8_of(r.c);
    at = amp + r.length;
  }
  return out;
}

}  // namespace

std::string html_to_utf8_text(std::string_view html) {
  // The numeric references come first, as the numeric rows do in html_to_text, so that
  // "&amp;#233;" still ends as the text "&#233;".
  std::string t = decode_numeric_references(text::cp1252_to_utf8(html_markup_to_text(html)));
  decode_references_as_utf8(t);
  return t;
}
