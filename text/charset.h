#pragma once
// Text between a UTF-8 IRC client and AIM, whose messages are Windows-1252 HTML. Used only
// when the user says the client speaks UTF-8; otherwise bytes pass as they are.
#include <string>
#include <string_view>

namespace text {

// UTF-8 to Windows-1252. A character Windows-1252 lacks becomes the HTML reference "&#N;"
// (decimal), which AIM clients show as that character. Bytes that are not valid UTF-8 are
// taken as Windows-1252 already, as IRC clients do with text from older clients.
std::string utf8_to_cp1252_html(std::string_view utf8);
// Windows-1252 to UTF-8. The five bytes Windows-1252 leaves unassigned become the control
// characters of the same number.
std::string cp1252_to_utf8(std::string_view cp1252);
// The UTF-8 encoding of a code point; empty for a surrogate or past U+10FFFF.
std::string utf8_of(char32_t code_point);

}  // namespace text

// html_to_text for a UTF-8 client: the same markup rules, the text taken from Windows-1252
// to UTF-8, and numeric character references ("&#233;", "&#x20AC;") decoded along with the
// named ones.
std::string html_to_utf8_text(std::string_view html);
