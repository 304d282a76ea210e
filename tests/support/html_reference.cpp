#include "tests/support/html_reference.h"

#include <string>
#include <utility>
#include <vector>

namespace test_support {
namespace {

char upper_1252(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 0x20);
  switch (c) {
    case 0x9A:
      return '\x8A';
    case 0x9C:
      return '\x8C';
    case 0x9E:
      return '\x8E';
    case 0xFF:
      return '\x9F';
    default:
      return ch;
  }
}

std::string upper_1252(std::string s) {
  for (auto& c : s) c = upper_1252(c);
  return s;
}

std::string lower_ascii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  return s;
}

std::string string_replace(std::string s, const std::string& old_pattern,
                           const std::string& new_pattern, bool ignore_case) {
  std::string search = ignore_case ? upper_1252(s) : s;
  const std::string pattern = ignore_case ? upper_1252(old_pattern) : old_pattern;
  std::string result;
  while (!search.empty()) {
    const auto offset = search.find(pattern);
    if (offset == std::string::npos) {
      result += s;
      break;
    }
    result += s.substr(0, offset) + new_pattern;
    s = s.substr(offset + pattern.size());
    search = search.substr(offset + pattern.size());
  }
  return result;
}

std::string reference_cut_between(const std::string& text, const std::string& start,
                                  const std::string& end) {
  const std::string lower = lower_ascii(text);
  const auto from = lower.find(lower_ascii(start));
  if (from == std::string::npos) return "";
  const auto to = lower.find(lower_ascii(end), from + start.size());
  if (to == std::string::npos) return "";
  return text.substr(from, to + end.size() - from);
}

const std::vector<std::pair<std::string, std::string>> kReferenceTable = {
    {"&#36;", "$"},       {"&#37;", "%"},       {"&#187;", "\xBB"},   {"&aacute;", "\xE1"},
    {"&atilde;", "\xE3"}, {"&ccedil;", "\xE7"}, {"&eacute;", "\xE9"}, {"&ecirc;", "\xEA"},
    {"&iacute;", "\xED"}, {"&oacute;", "\xF3"}, {"&ocirc;", "\xF4"},  {"&otilde;", "\xF5"},
    {"&Aacute;", "\xC1"}, {"&Atilde;", "\xC3"}, {"&Ccedil;", "\xC7"}, {"&Eacute;", "\xC9"},
    {"&Ecirc;", "\xCA"},  {"&Iacute;", "\xCD"}, {"&Oacute;", "\xD3"}, {"&Ocirc;", "\xD4"},
    {"&Otilde;", "\xD5"}, {"&amp;", "&"},       {"&quot;", "\""},     {"&lt;", "<"},
    {"&gt;", ">"},        {"&nbsp;", " "},      {"&copy;", "\xA9"},   {"&reg;", "\xAE"},
    {"&raquo;", "\xBB"},  {"&Uacute;", "\xDA"}, {"&uacute;", "\xFA"}, {"&uuml;", "\xFC"},
};

// "<a " (ASCII case ignored) to the first ">" is a link tag; its " href=" value (quoted with
// " or ', or up to a space) is the address, none when the quote does not close in the tag or
// the address is empty or holds "<". Its text runs to the first "</a>" after the tag: before
// that "</a>" goes " (address)", or the address alone for an empty text, or nothing when the
// text is the address. The next link is looked for after the "</a>", or after the tag when
// none was made; a link with no "</a>" after it ends the walk.
std::string reference_links(std::string s) {
  std::size_t from = 0;
  while (true) {
    const std::string lower = lower_ascii(s);
    const auto lt = lower.find("<a ", from);
    if (lt == std::string::npos) return s;
    const auto gt = s.find('>', lt);
    if (gt == std::string::npos) return s;
    const std::string tag = s.substr(lt, gt - lt);
    std::string url;
    const auto href = lower_ascii(tag).find(" href=");
    if (href != std::string::npos) {
      const std::string value = tag.substr(href + 6);
      if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
        const auto end = value.find(value[0], 1);
        if (end != std::string::npos) url = value.substr(1, end - 1);
      } else {
        url = value.substr(0, value.find(' '));
      }
    }
    if (url.empty() || url.find('<') != std::string::npos) {
      from = gt + 1;
      continue;
    }
    const auto close = lower.find("</a>", gt + 1);
    if (close == std::string::npos) return s;
    const std::string text = s.substr(gt + 1, close - gt - 1);
    const std::string added = text == url ? "" : text.empty() ? url : " (" + url + ")";
    s.insert(close, added);
    from = close + added.size() + 4;
  }
}

}  // namespace

std::string reference_html_to_text(std::string s) {
  // 1. body
  if (lower_ascii(s).find("<body") != std::string::npos) {
    s = s.substr(lower_ascii(s).find("<body"));
    const auto gt = s.find('>');
    if (gt != std::string::npos) s = s.substr(gt + 1);
    const auto end = lower_ascii(s).find("</body>");
    if (end != std::string::npos) s = s.substr(0, end);
  }
  // 2. source line breaks
  s = string_replace(s, "\r", "", false);
  s = string_replace(s, "\n", "", false);
  // 3. double spaces
  while (s.find("  ") != std::string::npos) s = string_replace(s, "  ", " ", false);
  // 4., 5. breaks
  s = string_replace(s, "<br>", "\r\n", true);
  s = string_replace(s, "</div>", "\r\n\r\n", true);
  // 5a. links keep their address
  s = reference_links(s);
  // 6. paragraph tags; a "<p" without ">" ends the loop
  while (lower_ascii(s).find("<p") != std::string::npos) {
    const std::string cut = reference_cut_between(s, "<p", ">");
    if (cut.empty()) break;
    s = string_replace(s, cut, "\r\n\r\n", true);
  }
  // 7. other tags; a "<" without ">" ends the loop
  while (s.find('<') != std::string::npos) {
    const std::string cut = reference_cut_between(s, "<", ">");
    if (cut.empty()) break;
    s = string_replace(s, cut, "", true);
  }
  // 8. references
  for (const auto& [name, character] : kReferenceTable)
    s = string_replace(s, name, character, false);
  return s;
}

}  // namespace test_support
