// UTF-8 to and from Windows-1252, and html_to_text for a UTF-8 client.
#include "text/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "text/html2text.h"

namespace {

struct ToAimCase {
  const char* name;
  std::string utf8;
  std::string cp1252;
};
void PrintTo(const ToAimCase& c, std::ostream* os) { *os << c.name; }

const ToAimCase kToAim[] = {
    {"ascii", "hello, 1 < 2", "hello, 1 < 2"},
    {"latin1", "caf\xC3\xA9 \xC3\xBC\xC3\x9F", "caf\xE9 \xFC\xDF"},
    {"euro_and_quotes", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\xA6",
     "\x80 \x93q\x94 \x85"},
    {"outside_1252_as_reference", "\xE4\xB8\xAD!", "&#20013;!"},
    {"four_bytes", "\xF0\x9F\x98\x80", "&#128512;"},
    {"c1_control_unassigned_keeps_its_byte", "\xC2\x81", "\x81"},
    {"c1_control_assigned_elsewhere", "\xC2\x80", "&#128;"},
    // Not UTF-8: taken as Windows-1252 already, byte for byte.
    {"latin1_typed_by_an_old_client", "caf\xE9", "caf\xE9"},
    {"stray_continuation",
     "a\x80"
     "b",
     "a\x80"
     "b"},
    {"cut_sequence_at_end", "a\xE2\x82", "a\xE2\x82"},
    {"cut_sequence_before_ascii",
     "\xC3"
     "A\xC3\xA9",
     "\xC3"
     "A\xE9"},
    {"overlong_slash", "\xC0\xAF", "\xC0\xAF"},
    {"surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
    {"past_10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
};

class ToAim : public ::testing::TestWithParam<ToAimCase> {};

TEST_P(ToAim, ConvertsExactly) {
  EXPECT_EQ(text::utf8_to_cp1252_html(GetParam().utf8), GetParam().cp1252);
}

INSTANTIATE_TEST_SUITE_P(Table, ToAim, ::testing::ValuesIn(kToAim),
                         [](const auto& info) { return std::string(info.param.name); });

// Every byte there and back: the 1252 characters return as themselves, and nothing is lost.
TEST(Charset, EveryWindows1252ByteSurvivesTheRoundTrip) {
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = text::cp1252_to_utf8(byte);
    EXPECT_EQ(text::utf8_to_cp1252_html(utf8), byte) << b;
  }
  EXPECT_EQ(text::cp1252_to_utf8("\x80\x9F\xE9\x81"), "\xE2\x82\xAC\xC5\xB8\xC3\xA9\xC2\x81");
}

struct FromAimCase {
  const char* name;
  std::string html;
  std::string utf8;
};
void PrintTo(const FromAimCase& c, std::ostream* os) { *os << c.name; }

const FromAimCase kFromAim[] = {
    {"latin1_byte", "<b>caf\xE9</b>", "caf\xC3\xA9"},
    {"decimal_reference", "caf&#233;", "caf\xC3\xA9"},
    {"hex_reference", "&#x20AC;&#X20ac;", "\xE2\x82\xAC\xE2\x82\xAC"},
    {"outside_1252", "&#20013;&#128512;", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
    {"named_references", "&eacute;&lt;&amp;&raquo;", "\xC3\xA9<&\xC2\xBB"},
    {"the_old_numeric_rows", "&#36;&#37;&#187;", "$%\xC2\xBB"},
    // A reference spelt out with &amp; stays text, as html_to_text leaves "&amp;eacute;".
    {"escaped_reference_stays", "&amp;#233; &amp;eacute;", "&#233; &eacute;"},
    {"not_references", "&#; &#x; &#12 &#abc; &# 1;", "&#; &#x; &#12 &#abc; &# 1;"},
    {"no_such_character", "&#xD800; &#1114112; &#99999999999;",
     "&#xD800; &#1114112; &#99999999999;"},
    {"control_characters_stay_written", "&#0;&#10;&#13;&#127;", "&#0;&#10;&#13;&#127;"},
    {"breaks_as_before", "a<br>b", "a\r\nb"},
};

class FromAim : public ::testing::TestWithParam<FromAimCase> {};

TEST_P(FromAim, ConvertsExactly) { EXPECT_EQ(html_to_utf8_text(GetParam().html), GetParam().utf8); }

INSTANTIATE_TEST_SUITE_P(Table, FromAim, ::testing::ValuesIn(kFromAim),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the setting nothing of this reaches the text: the numeric references outside the
// old table stay as written.
TEST(Charset, HtmlToTextStillDecodesOnlyItsTable) {
  EXPECT_EQ(html_to_text("caf&#233; &#36; &eacute;"), "caf&#233; $ \xE9");
}

}  // namespace
