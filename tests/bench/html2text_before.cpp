// html_to_text as it was before its tag loops became one left-to-right walk: the benchmark
// runs it beside the current one, so that both figures come from the same run. Not built into
// the plug-in.
#include "tests/bench/html2text_before.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "text/bytes.h"

namespace {

using std::size_t;
constexpr auto npos = std::string_view::npos;

// Upper case as the ANSI code page (Windows-1252) has it: ASCII letters, the accented
// letters of 0xC0-0xFE but for the multiplication and division signs, and the four letters
// of 0x80-0x9F with their small forms. Tag replacement compares with this table.
constexpr std::array<unsigned char, 256> make_upper_1252() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 32);
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) t[c] = static_cast<unsigned char>(c - 32);
  t[0x9A] = 0x8A;
  t[0x9C] = 0x8C;
  t[0x9E] = 0x8E;
  t[0xFF] = 0x9F;
  return t;
}
constexpr std::array<unsigned char, 256> kUpper1252 = make_upper_1252();

bool same_1252(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (kUpper1252[static_cast<unsigned char>(a[i])] != kUpper1252[static_cast<unsigned char>(b[i])])
      return false;
  return true;
}

bool starts_with_1252(std::string_view s, size_t at, std::string_view pattern) {
  return at <= s.size() && s.size() - at >= pattern.size() &&
         same_1252(s.substr(at, pattern.size()), pattern);
}

size_t find_char(std::string_view s, char c, size_t from) {
  return from >= s.size() ? npos : s.find(c, from);
}

// First "<p" or "<P" at or after `from`.
size_t find_p_tag(std::string_view s, size_t from) {
  for (size_t at = find_char(s, '<', from); at != npos; at = find_char(s, '<', at + 1))
    if (at + 1 < s.size() && (s[at + 1] == 'p' || s[at + 1] == 'P')) return at;
  return npos;
}

// Only the body, when the text has one.
std::string_view body_part(std::string_view s) {
  const long body = text::pos_nocase("<body", s);
  if (body == 0) return s;
  s.remove_prefix(static_cast<size_t>(body - 1));
  const size_t gt = s.find('>');
  if (gt != npos) s.remove_prefix(gt + 1);
  const long end = text::pos_nocase("</body>", s);
  if (end != 0) s = s.substr(0, static_cast<size_t>(end - 1));
  return s;
}

// Source line breaks go, and each run of spaces becomes one space. Collapsing pairs until none
// is left ends in exactly that, and CR / LF are gone before spaces are looked at, so spaces on
// both sides of a removed line break form one run.
std::string drop_breaks_and_collapse_spaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\r' || c == '\n') continue;
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// "<br>" to one line break, "</div>" to two. Neither pattern can overlap the other, and what
// replaces them holds no "<", so one pass does both steps.
std::string replace_breaks(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  size_t i = 0;
  for (size_t lt = find_char(s, '<', 0); lt != npos; lt = find_char(s, '<', i)) {
    if (starts_with_1252(s, lt, "<br>")) {
      out.append(s.substr(i, lt - i));
      out += "\r\n";
      i = lt + 4;
    } else if (starts_with_1252(s, lt, "</div>")) {
      out.append(s.substr(i, lt - i));
      out += "\r\n\r\n";
      i = lt + 6;
    } else {
      out.append(s.substr(i, lt + 1 - i));
      i = lt + 1;
    }
  }
  if (i < s.size()) out.append(s.substr(i));
  return out;
}

// True when no tag holds another "<" before its ">": every "<" that has a ">" after it meets
// that ">" before the next "<". (A "<" with no ">" after it is fine; only the last one can be.)
// In such text every occurrence of a cut is exactly one whole tag, no removal can join two
// pieces into a new tag, and the tag loops come down to one left-to-right pass.
bool tags_are_simple(std::string_view s) {
  for (size_t lt = find_char(s, '<', 0); lt != npos;) {
    const size_t gt = find_char(s, '>', lt + 1);
    if (gt == npos) return true;
    const size_t next = find_char(s, '<', lt + 1);
    if (next != npos && next < gt) return false;
    lt = find_char(s, '<', gt + 1);
  }
  return true;
}

// The tag loops for simple tags: a "<p" tag becomes two line breaks, every other tag goes,
// and from a "<" without a ">" after it the text is kept as it stands.
std::string replace_simple_tags(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const size_t lt = s.find('<', i);
    if (lt == npos) break;
    out.append(s.substr(i, lt - i));
    const size_t gt = find_char(s, '>', lt + 1);
    if (gt == npos) {
      i = lt;
      break;
    }
    if (s[lt + 1] == 'p' || s[lt + 1] == 'P') out += "\r\n\r\n";
    i = gt + 1;
  }
  if (i < s.size()) out.append(s.substr(i));
  return out;
}

// Every occurrence of `cut` at or after `from` replaced by `with`, comparing case as the code
// page does, in one left-to-right pass. Callers pass the first place the cut can start at.
std::string replace_cut(std::string_view s, size_t from, std::string_view cut,
                        std::string_view with) {
  std::string out(s.substr(0, from));
  out.reserve(s.size());
  size_t i = from;
  for (size_t lt = find_char(s, '<', from); lt != npos;) {
    if (starts_with_1252(s, lt, cut)) {
      out.append(s.substr(i, lt - i));
      out.append(with);
      i = lt + cut.size();
      lt = find_char(s, '<', i);
    } else {
      lt = find_char(s, '<', lt + 1);
    }
  }
  if (i < s.size()) out.append(s.substr(i));
  return out;
}

// The tag loops taken literally, one pass per distinct tag: for text where a tag holds a "<",
// so that a replacement can change what later cuts are. Only such odd text pays for it.
std::string replace_tags_literally(std::string t) {
  for (size_t p = find_p_tag(t, 0); p != npos; p = find_p_tag(t, p)) {
    const size_t gt = find_char(t, '>', p + 2);
    if (gt == npos) break;
    const std::string cut = t.substr(p, gt - p + 1);
    t = replace_cut(t, p, cut, "\r\n\r\n");
  }
  for (size_t lt = find_char(t, '<', 0); lt != npos; lt = find_char(t, '<', lt)) {
    const size_t gt = find_char(t, '>', lt + 1);
    if (gt == npos) break;
    const std::string cut = t.substr(lt, gt - lt + 1);
    t = replace_cut(t, lt, cut, "");
  }
  return t;
}

struct reference {
  std::string_view name;
  char character;
};

// In this order: each row works on what the rows before it left, so "&amp;lt;" ends as "<"
// while "&amp;eacute;" ends as "&eacute;".
constexpr reference kReferences[] = {
    {"&#36;", '\x24'},    {"&#37;", '\x25'},    {"&#187;", '\xBB'},  {"&aacute;", '\xE1'},
    {"&atilde;", '\xE3'}, {"&ccedil;", '\xE7'}, {"&eacute;", '\xE9'}, {"&ecirc;", '\xEA'},
    {"&iacute;", '\xED'}, {"&oacute;", '\xF3'}, {"&ocirc;", '\xF4'},  {"&otilde;", '\xF5'},
    {"&Aacute;", '\xC1'}, {"&Atilde;", '\xC3'}, {"&Ccedil;", '\xC7'}, {"&Eacute;", '\xC9'},
    {"&Ecirc;", '\xCA'},  {"&Iacute;", '\xCD'}, {"&Oacute;", '\xD3'}, {"&Ocirc;", '\xD4'},
    {"&Otilde;", '\xD5'}, {"&amp;", '\x26'},    {"&quot;", '\x22'},   {"&lt;", '\x3C'},
    {"&gt;", '\x3E'},     {"&nbsp;", '\x20'},   {"&copy;", '\xA9'},   {"&reg;", '\xAE'},
    {"&raquo;", '\xBB'},  {"&Uacute;", '\xDA'}, {"&uacute;", '\xFA'}, {"&uuml;", '\xFC'},
};

void replace_exact(std::string& t, std::string_view name, char character) {
  size_t at = t.find(name);
  if (at == npos) return;
  std::string out(t, 0, at);
  size_t i = at;
  while (at != npos) {
    out.append(t, i, at - i);
    out += character;
    i = at + name.size();
    at = t.find(name, i);
  }
  out.append(t, i, npos);
  t = std::move(out);
}

void decode_references(std::string& t) {
  if (t.find('&') == npos) return;
  for (const auto& ref : kReferences) replace_exact(t, ref.name, ref.character);
}

}  // namespace

namespace bench_before {

std::string html_to_text(std::string_view html) {
  std::string t = drop_breaks_and_collapse_spaces(body_part(html));
  t = replace_breaks(t);
  t = tags_are_simple(t) ? replace_simple_tags(t) : replace_tags_literally(std::move(t));
  decode_references(t);
  return t;
}

}  // namespace bench_before
