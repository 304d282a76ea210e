#pragma once
// Pure text functions between user text and the TOC wire.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// "0x" and two upper-case hex digits per password byte XOR the roasting string.
std::string roast_password(std::string_view password, std::string_view roasting_string);
// Encloses in double quotes and backslash-escapes the nine TOC specials.
std::string toc_quote(std::string_view text);
// Typed text as the HTML a TOC message is: & < > as their entities, nothing else changed.
std::string escape_html(std::string_view text);
// The bytes one byte takes inside toc_quote's quotes: what a text costs in a command is the
// sum over its bytes, plus the two quotes.
std::size_t quoted_size(char c);
// ASCII capitals to small letters; nothing removed.
std::string normalize_name(std::string_view screen_name);
// The one screen name `written` stands for, as the server keys it: ASCII capitals to small
// letters and every space dropped ("Carol Ann" is carolann). Nothing when no letter or digit
// is left, or when a byte is neither a letter, a digit nor a space: such a text would end
// the name or start another argument of the command it went into.
std::optional<std::string> one_screen_name(std::string_view written);
// Printable rendering: bytes outside 0x20..0x7F become "<decimal>".
std::string escape_controls(std::string_view data);
