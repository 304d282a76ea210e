#pragma once
// The text of an INI file as the Windows profile functions read and change it, one value at a
// time, on the whole content of the file held in memory. Every backend keeps its files its own
// way (real files on posix, a map on sim) and leaves the rules to these two functions.
//
// The rules:
// - Lines end in CR LF, LF or a lone CR; the last line may have no end.
// - A line whose text (blanks dropped) starts with '[' and has a later ']' is a section header;
//   the name is what lies between the '[' and the last ']', blanks dropped. Without a ']' the
//   line is no header.
// - A line starting with ';' is a comment. Any other line with an '=' is an entry: the key is
//   what comes before the first '=', the value what comes after it, both without surrounding
//   blanks; the key may be empty. Lines without an '=' are neither.
// - Section and key names compare without regard to ASCII case; the names asked for lose their
//   surrounding blanks too. Only the first section of a name counts, and in it only the first
//   entry of a key.
#include <string>
#include <string_view>

namespace platform::ini {

// The value of `key` in `section`; a value enclosed in a pair of equal quotes (" or ') loses
// them. When the section or the key is missing: `default_value` without its trailing blanks.
std::string read_value(std::string_view content, std::string_view section, std::string_view key,
                       std::string_view default_value);

// `content` with `key` of `section` set to `value`, every other line kept byte for byte:
// - an existing entry's line becomes key=value, with the key spelt as the file has it;
// - a new entry goes right after the last non-blank line of the section;
// - a missing section is appended at the end, header and entry, with no blank line before it.
// New lines end as the content's first line does, or in CR LF when it has no line end; a last
// line without one gets one before anything is added after it.
std::string with_value(std::string_view content, std::string_view section, std::string_view key,
                       std::string_view value);

// Whether two section or key names are one name under the rules above: surrounding blanks
// dropped, ASCII case ignored.
bool same_name_trimmed(std::string_view a, std::string_view b);

}  // namespace platform::ini
