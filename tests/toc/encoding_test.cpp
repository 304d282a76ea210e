#include "toc/encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "gateway/gateway.h"

namespace {

const std::string kRoast = "Tic/Toc";

struct Case {
  std::string in;
  std::string out;
};

TEST(RoastPassword, Table) {
  const Case cases[] = {
      {"", "0x"},
      // The eighth byte meets the key's first character again.
      {"password", "0x2408105C23001130"},
      {"secret12", "0x270C005D311B5266"},
      // A byte equal to the key character at its position roasts to 00.
      {"T", "0x00"},
      {"xi", "0x2C00"},
      {std::string("\x00\xFF", 2), "0x5496"},
  };
  for (const auto& c : cases) EXPECT_EQ(roast_password(c.in, kRoast), c.out) << c.in;
}

TEST(RoastPassword, EveryByteOfALongPasswordIsRoasted) {
  // The roasting string itself, 43 times over (301 bytes): every byte cancels its key byte,
  // which only holds if the key restarts after each seven bytes and no byte is skipped.
  std::string password;
  for (int i = 0; i < 43; ++i) password += kRoast;
  ASSERT_GT(password.size(), 255u);
  EXPECT_EQ(roast_password(password, kRoast), "0x" + std::string(2 * password.size(), '0'));

  std::string shifted = password;
  shifted.back() = 'd';  // 'c' ^ 'd' = 0x07
  const std::string roasted = roast_password(shifted, kRoast);
  EXPECT_EQ(roasted.size(), 2 + 2 * shifted.size());
  EXPECT_EQ(roasted.substr(roasted.size() - 4), "0007");
}

TEST(RoastPassword, UsesTheGatewaysRoastingString) {
  TGateway gw;
  EXPECT_EQ(roast_password("password", gw.toc.roasting_string), "0x2408105C23001130");
}

TEST(TocQuote, Table) {
  const Case cases[] = {
      {"", "\"\""},
      {"a$b", "\"a\\$b\""},
      {"hello world", "\"hello world\""},
      // All nine specials, each behind a backslash.
      {"\"$()[\\]{}", "\"\\\"\\$\\(\\)\\[\\\\\\]\\{\\}\""},
      // Look-alikes that are not special.
      {"#%&'*<>^`|~/", "\"#%&'*<>^`|~/\""},
      // Control bytes and high bytes pass through.
      {"a\tb\xE9\x01\x7F\x80\xFF", "\"a\tb\xE9\x01\x7F\x80\xFF\""},
      {std::string("a\0b", 3), std::string("\"a\0b\"", 5)},
      {"\\\\", "\"\\\\\\\\\""},
  };
  for (const auto& c : cases) EXPECT_EQ(toc_quote(c.in), c.out) << c.in;
}

TEST(TocQuote, LongTextIsQuotedWhole) {
  const std::string plain(300, 'x');
  EXPECT_EQ(toc_quote(plain), "\"" + plain + "\"");
  std::string mixed(300, 'x');
  mixed[0] = '$';
  mixed[150] = '{';
  mixed[299] = '"';
  const std::string quoted = toc_quote(mixed);
  EXPECT_EQ(quoted.size(), 305u);
  EXPECT_EQ(quoted.substr(0, 3), "\"\\$");
  EXPECT_EQ(quoted.substr(quoted.size() - 3), "\\\"\"");
}

TEST(EscapeHtml, Table) {
  const Case cases[] = {
      {"", ""},
      {"1 < 2 & 3 > 0", "1 &lt; 2 &amp; 3 &gt; 0"},
      // A typed entity is text: its ampersand is escaped like any other.
      {"&amp; <b>", "&amp;amp; &lt;b&gt;"},
      // Quotes and TOC's specials are left to the quoting.
      {"\"$'{}", "\"$'{}"},
      {"\xE9\t", "\xE9\t"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_html(c.in), c.out) << c.in;
}

// What the cutting of long messages counts per byte is what quoting makes of it.
TEST(QuotedSize, IsWhatQuotingMakesOfEveryByte) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(quoted_size(one[0]), toc_quote(one).size() - 2) << b;
  }
}

TEST(NormalizeName, Table) {
  const Case cases[] = {
      {"", ""},
      {"Bob Smith", "bob smith"},
      {"  SPACED  Out ", "  spaced  out "},
      {"already lower 123", "already lower 123"},
      // Only ASCII capitals change; accented capitals and punctuation stay.
      {"\xC9"
       "COLE@[AIM]_Z",
       "\xC9"
       "cole@[aim]_z"},
      {std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_name(c.in), c.out) << c.in;
}

TEST(EscapeControls, Table) {
  const Case cases[] = {
      {"", ""},
      {std::string("\0", 1), "<0>"},
      {"\r\n", "<13><10>"},
      {"\xE9", "<233>"},
      {"\x7F", "\x7F"},
      {"\x80\xFF", "<128><255>"},
      {"\x1F \x20~", "<31>  ~"},
      {std::string("IM_IN:bob:F:hi\0", 15), "IM_IN:bob:F:hi<0>"},
      {"<5>", "<5>"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_controls(c.in), c.out) << c.in;
}

}  // namespace
