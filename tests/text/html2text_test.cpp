#include "text/html2text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/html_reference.h"

namespace {

using test_support::reference_html_to_text;

std::string shown(std::string_view s) {
  std::string out;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += ch;
    } else {
      static const char digits[] = "0123456789ABCDEF";
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------

struct Case {
  const char* what;
  std::string html;
  std::string text;
};

const Case kCases[] = {
    {"plain text keeps all but double spaces", "plain text  with    spaces, tabs\t\tstay",
     "plain text with spaces, tabs\t\tstay"},
    {"whole document keeps the body only",
     "<html><head><title>t</title></head><BODY bgcolor=\"#ffffff\">hello <b>world</b></body>"
     "after",
     "hello world"},
    {"body without end tag", "junk<body>kept <i>x</i>", "kept x"},
    {"body tag without >", "junk<body and more", "<body and more"},
    {"end tag without a body is just a tag", "a</body>b", "ab"},
    {"br", "a<BR>b<br>c", "a\r\nb\r\nc"},
    {"only the exact br form breaks", "a<br/>b<br />c", "abc"},
    {"div end", "a</DIV>b", "a\r\n\r\nb"},
    {"paragraph in any case", "<P ALIGN=center>x<p align=CENTER>y", "\r\n\r\nx\r\n\r\ny"},
    {"every tag starting with p", "<pre>x</pre><param name=a>", "\r\n\r\nx\r\n\r\n"},
    {"closing p goes", "a</p>b", "ab"},
    {"font", "<font color=red>hi</font>", "hi"},
    {"percent", "5 &#37; off", "5 % off"},
    {"eacute", "&eacute;t&eacute;", "\xE9t\xE9"},
    {"spaces collapse before tags go", "a <b> b", "a  b"},
    {"source line breaks vanish", "line1\r\nline2\nline3\r", "line1line2line3"},
    {"spaces around a line break form one run", "a \r\n b", "a b"},
    {"escaped tags stay visible", "&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>"},
    {"amp makes a new reference for later rows", "&amp;lt; &amp;eacute; &amp;amp;",
     "< &eacute; &amp;"},
    {"nbsp is a plain space", "a&nbsp;&nbsp;b", "a  b"},
    {"both raquo forms", "&#187;&raquo;", "\xBB\xBB"},
    {"each of the 32 references",
     "&#36;&#37;&#187;&aacute;&atilde;&ccedil;&eacute;&ecirc;&iacute;&oacute;&ocirc;&otilde;"
     "&Aacute;&Atilde;&Ccedil;&Eacute;&Ecirc;&Iacute;&Oacute;&Ocirc;&Otilde;&amp;&quot;&lt;"
     "&gt;&nbsp;&copy;&reg;&raquo;&Uacute;&uacute;&uuml;",
     "$%\xBB\xE1\xE3\xE7\xE9\xEA\xED\xF3\xF4\xF5\xC1\xC3\xC7\xC9\xCA\xCD\xD3\xD4\xD5&\"<> "
     "\xA9\xAE\xBB\xDA\xFA\xFC"},
    {"unknown and wrong-case references stay", "&ouml; &#233; &AMP; &Lt;",
     "&ouml; &#233; &AMP; &Lt;"},
    {"unterminated tag keeps the rest", "a<b", "a<b"},
    {"unterminated p keeps the rest", "<b>x<p y", "x<p y"},
    {"unterminated p after a paragraph", "<p>a<p b", "\r\n\r\na<p b"},
    {"lone <", "<", "<"},
    {"nested p", "<<p>>", ""},
    {"tag inside a paragraph tag", "<p<b>>", "\r\n\r\n>"},
    {"an earlier cut inside a later tag", "<pA>x<pY<pA>z>", "\r\n\r\nx\r\n\r\n"},
    {"accented letters fold in replacement", "<a<\xE9><x<a<\xC9>y>", ""},
    // A cut made a second time, once remains glued together have formed it again, cuts the
    // copies formed since as well.
    {"a cut made again", "<>a<>><<<>p>a><p<p>p<<>><pp<a>a><<<>>p<a>ap>",
     "a>a>\r\n\r\np\r\n\r\na>ap>"},
    {"a paragraph cut made again", "<>pap<<>>><p>aa>>aa<>>p<aa<<>>apa><p>",
     "pap>\r\n\r\naa>>aa>p\r\n\r\n"},
    {"empty", "", ""},
    // Links keep their address after their text, once.
    {"link keeps its address", "see <a href=\"http://example.org/x\">page</a>",
     "see page (http://example.org/x)"},
    {"link whose text is its address", "<A HREF=\"http://x.org\">http://x.org</A>!",
     "http://x.org!"},
    {"links in single quotes and bare", "<a href='u1'>one</a> <a target=_blank href=u2 x>two</a>",
     "one (u1) two (u2)"},
    {"link with an empty text", "<a href=\"u\"></a>", "u"},
    {"link text with tags and a break", "<a href=u><b>bold</b><br>x</a>", "bold\r\nx (u)"},
    {"address with a reference", "<a href=\"a?b=1&amp;c=2\">q</a>", "q (a?b=1&c=2)"},
    {"no href, no end, an open quote or a < in the address: no address",
     "<a name=x>x</a> <a href=\"u>y</a> <a href=a<b>z</a> <a href=v>w", "x y z w"},
    {"a nested link's end closes the outer", "<a href=o>x<a href=i>y</a>z</a>", "xy (o)z"},
};

TEST(HtmlToText, Examples) {
  for (const auto& c : kCases) {
    EXPECT_EQ(shown(html_to_text(c.html)), shown(c.text)) << c.what;
    // The table must hold for the literal steps too, or the table is wrong.
    EXPECT_EQ(shown(reference_html_to_text(c.html)), shown(c.text)) << "reference: " << c.what;
  }
}

TEST(CutBetween, Table) {
  const Case cases[] = {
      {"first tag", "x<p a>y<p b>", "<p a>"},
      {"case ignored", "x<P A>y", "<P A>"},
      {"inner < kept", "<p<b>>", "<p<b>"},
      {"no start", "plain>", ""},
      {"no end", "x<p y", ""},
      {"end only before start", "> <p", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_between(c.html, "<p", ">"), c.text) << c.what;
  EXPECT_EQ(cut_between("a<B>c", "<b", ">"), "<B>");
  EXPECT_EQ(cut_between("<>", "<", ">"), "<>");
  EXPECT_EQ(cut_between("\xC9<\xE9>", "\xE9", ">"), "\xE9>");  // ASCII case only
}

// ---------------------------------------------------------------------------------------
// Differential comparison on generated input.

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  // Mostly well-formed message HTML, the way clients send it.
  std::string ordinary() {
    static const std::vector<std::string> pieces = {"<font color=\"#ff0000\">",
                                                    "</font>",
                                                    "<FONT FACE=\"Arial\" SIZE=2>",
                                                    "<b>",
                                                    "</b>",
                                                    "<i>",
                                                    "</I>",
                                                    "<a href=\"http://x/\">",
                                                    "</A>",
                                                    "<br>",
                                                    "<BR>",
                                                    "<p>",
                                                    "</p>",
                                                    "<P ALIGN=left>",
                                                    "</div>",
                                                    "<div>",
                                                    "hello",
                                                    "world",
                                                    " ",
                                                    "  ",
                                                    "\r\n",
                                                    "&amp;",
                                                    "&lt;",
                                                    "&gt;",
                                                    "&eacute;",
                                                    "&nbsp;",
                                                    "\xE9t\xE9",
                                                    "caf\xE9",
                                                    "!",
                                                    "<body>",
                                                    "</body>",
                                                    "<html>",
                                                    "</html>",
                                                    "<hr>",
                                                    "<pre>",
                                                    "</pre>"};
    return mix(pieces, 40);
  }

  // Pieces chosen to trip a left-to-right shortcut.
  std::string adversarial() {
    static const std::vector<std::string> pieces = {
        "<",      ">",      "<p",     "<P",       "p",       "P",        "<<p>>",    "<p<b>>",
        "a<b",    "<b>",    "<B>",    "</b>",     "<br>",    "<bR>",     "<br",      "br>",
        "</div>", "</DIV",  "<p>",    "<pA>",     "<Pa>",    "<x<p>",    "<<",       ">>",
        "<\xE9>", "<\xC9>", "<\xFF>", "<\x9F>",   "<\x9A>",  "<\x8A>",   "<\xF7>",   "<\xD7>",
        "\xE9",   "\xC9",   " ",      "  ",       "\r",      "\n",       "\t",       "&",
        ";",      "&amp;",  "&lt;",   "&amp;lt;", "&#37;",   "&eacute;", "&Eacute;", "&am",
        "p;",     "<body",  "<BODY>", "</body>",  "</BODY",  "x",        "y",        "<a<b>",
        "<a b>",  "<p x>",  "<P X>",  "<p\xE9>",  "<P\xC9>", "<p<\xE9>", "<p<\xC9>"};
    return mix(pieces, 24);
  }

  // A first tag that holds a second "<", so that no tag can be taken on its own, and then
  // pieces that make copies of earlier cuts likely: the tails of later tags that the same
  // pass cuts, the remains glued to the next tag, cuts made again from those remains.
  std::string nested() {
    static const std::vector<std::string> firsts = {"<a<b>",   "<p<b>>", "<x<p>",
                                                    "<P<a>b>", "<<a>",   "<a<\xE9>"};
    static const std::vector<std::string> pieces = {
        "<a<b>", "<c",     "<a",     "<b>",   "<B>",  "x",  ">",       "<",      "<p",
        "<P",    "<pa>",   "<p<a>",  "<P<A>", "a",    "b>", "<x<a<b>", "<p<b>>", "\xE9",
        "\xC9",  "<\xE9>", "<\xC9>", "&amp;", "&lt;", " ",  "<br>",    "</div>"};
    return firsts[rng_() % firsts.size()] + mix(pieces, 30);
  }

  // A handful of bytes, so that the same cuts and tails come up again and again.
  std::string tight() {
    static const std::vector<std::string> alphabets = {"<>pa", "<>pPab", "<<<>pab", "<>>pPb",
                                                       "<>p a\xE9\xC9"};
    const std::string& alphabet = alphabets[rng_() % alphabets.size()];
    std::string out(rng_() % 60, ' ');
    for (auto& c : out) c = alphabet[rng_() % alphabet.size()];
    return out;
  }

  // Bytes drawn from the characters that matter, with no structure at all.
  std::string noise() {
    static const std::string alphabet = "<<<>>pPbBrR/divDIV &;amplt#37\r\n\xE9\xC9\xFF\x9F";
    std::string out(rng_() % 40, ' ');
    for (auto& c : out) c = alphabet[rng_() % alphabet.size()];
    return out;
  }

  // Any byte at all.
  std::string bytes() {
    std::string out(rng_() % 60, ' ');
    for (auto& c : out) c = static_cast<char>(rng_() & 0xFF);
    return out;
  }

 private:
  std::string mix(const std::vector<std::string>& pieces, unsigned most) {
    std::string out;
    const unsigned n = rng_() % (most + 1);
    for (unsigned i = 0; i < n; ++i) out += pieces[rng_() % pieces.size()];
    return out;
  }
  std::mt19937 rng_;
};

TEST(HtmlToText, AgreesWithTheLiteralSteps) {
  Generator gen(1234567);
  for (int i = 0; i < 120000; ++i) {
    std::string html;
    switch (i % 6) {
      case 0:
        html = gen.ordinary();
        break;
      case 1:
        html = gen.adversarial();
        break;
      case 2:
        html = gen.noise();
        break;
      case 3:
        html = gen.nested();
        break;
      case 4:
        html = gen.tight();
        break;
      default:
        html = gen.bytes();
        break;
    }
    const std::string expected = reference_html_to_text(html);
    const std::string got = html_to_text(html);
    if (got != expected) {
      ADD_FAILURE() << "input:    " << shown(html) << "\nexpected: " << shown(expected)
                    << "\ngot:      " << shown(got);
      return;
    }
  }
}

TEST(HtmlToText, LongTextsStayInBounds) {
  // Long runs of the characters the loops look for, and every byte value in a tag.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string inputs[] = {
      std::string(5000, '<'),
      std::string(5000, '>'),
      std::string(3000, ' ') + "x",
      "<p" + std::string(4000, 'p'),
      "<" + all + ">" + all + "<" + all,
      "<body" + all,
  };
  for (const auto& html : inputs) EXPECT_EQ(html_to_text(html), reference_html_to_text(html));
}

// Long texts of each shape that makes the tag loops work hardest, against the literal steps.
TEST(HtmlToText, AgreesOnTheHardShapes) {
  const auto repeat = [](std::size_t size, auto piece) {
    std::string out;
    for (int i = 0; out.size() < size; ++i) out += piece(i);
    return out;
  };
  const auto n = [](int i) { return std::to_string(i); };
  std::string cut_sizes = "<a<b>";
  for (std::size_t k = 1; cut_sizes.size() < 3000; ++k)
    cut_sizes += "<" + std::string(k, 'y') + ">";
  cut_sizes += repeat(3000, [&](int i) { return "<<<<<<<<<<" + n(i % 7) + ">"; });
  struct Shape {
    const char* what;
    std::string html;
  };
  const Shape shapes[] = {
      {"a first tag with a second <, then distinct tags",
       "<a<b>>" + repeat(6000, [&](int i) { return "<a href=\"http://x/" + n(i) + "\">l</a> "; })},
      {"the same for paragraph tags",
       "<p<b>>" + repeat(6000, [&](int i) { return "<p id=" + n(i) + ">t</p>"; })},
      {"nothing but <", std::string(6000, '<')},
      {"many < then one >", std::string(3000, '<') + "x>" + std::string(3000, '<')},
      {"one > then many <", "x>" + std::string(6000, '<')},
      {"tags that never close",
       repeat(6000, [&](int i) { return (i % 2 ? "<p " : "<a ") + n(i); })},
      {"a closed tag, then tags that never close",
       "<a<b>" + repeat(6000, [&](int i) { return "<x" + n(i) + " "; })},
      {"runs of < inside tags",
       "<a<b>" + repeat(6000, [&](int i) { return "<<<<<<<<" + n(i) + ">x"; })},
      {"tails that copy an earlier cut", "<a<b>" + repeat(6000,
                                                          [&](int i) {
                                                            return "<x" + n(i % 13) + "<a<b>" +
                                                                   (i % 3 ? "t>" : "<a<b>");
                                                          })},
      {"remains glued into new copies", "<a<b>" + repeat(6000,
                                                         [&](int i) {
                                                           return std::string(i % 4 ? "<a" : "<c") +
                                                                  (i % 5 ? "<b>" : "<b") +
                                                                  (i % 7 ? ">" : "");
                                                         })},
      {"cuts of many sizes, then tags of many markers", cut_sizes},
      {"paragraph tails and copies", "<p<b>>" + repeat(6000,
                                                       [&](int i) {
                                                         return std::string(i % 3 ? "<p" : "<pa") +
                                                                (i % 2 ? "<b>" : "<p<b>>") + "x";
                                                       })},
      {"references, some made by &amp;",
       repeat(6000,
              [&](int i) {
                return "&amp;" + std::string(i % 2 ? "lt;" : "amp;") + "&eacute;&#37;&AMP;&";
              })},
      {"accented letters folding in copies",
       "<a<\xE9>" + repeat(6000, [&](int i) { return i % 2 ? "<x<\xC9>" : "<y<\xE9>z>"; })},
  };
  for (const auto& c : shapes)
    EXPECT_EQ(shown(html_to_text(c.html)), shown(reference_html_to_text(c.html))) << c.what;
}

TEST(HtmlToText, AgreesOnLongMessages) {
  Generator gen(987);
  for (int i = 0; i < 20; ++i) {
    std::string html;
    for (int k = 0; k < 60; ++k)
      html += i % 3 == 0 ? gen.ordinary() : i % 3 == 1 ? gen.adversarial() : gen.nested();
    ASSERT_EQ(shown(html_to_text(html)), shown(reference_html_to_text(html))) << shown(html);
  }
}

}  // namespace
