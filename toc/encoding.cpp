#include "toc/encoding.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool is_toc_special(unsigned char c) {
  switch (c) {
    case '"':
    case '$':
    case '(':
    case ')':
    case '[':
    case '\\':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string roast_password(std::string_view password, std::string_view roasting_string) {
  std::string out;
  out.reserve(2 + 2 * password.size());
  out += "0x";
  for (std::size_t i = 0; i < password.size(); ++i) {
    // An empty key would leave nothing to cycle through; the bytes then go out as they are.
    const unsigned char key =
        roasting_string.empty()
            ? 0
            : static_cast<unsigned char>(roasting_string[i % roasting_string.size()]);
    const auto b = static_cast<unsigned char>(static_cast<unsigned char>(password[i]) ^ key);
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
  }
  return out;
}

std::string toc_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (is_toc_special(static_cast<unsigned char>(c))) out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::size_t quoted_size(char c) { return is_toc_special(static_cast<unsigned char>(c)) ? 2 : 1; }

std::string normalize_name(std::string_view screen_name) {
  std::string out(screen_name);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<std::string> one_screen_name(std::string_view written) {
  std::string name;
  name.reserve(written.size());
  for (const char c : written) {
    if (c == ' ') continue;
    const bool small = c >= 'a' && c <= 'z';
    const bool capital = c >= 'A' && c <= 'Z';
    const bool digit = c >= '0' && c <= '9';
    if (!small && !capital && !digit) return std::nullopt;
    name += capital ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (name.empty()) return std::nullopt;
  return name;
}

std::string escape_controls(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (char ch : data) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c <= 0x7F) {
      out += ch;
    } else {
      out += '<';
      out += std::to_string(c);
      out += '>';
    }
  }
  return out;
}
