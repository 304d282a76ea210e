#pragma once
// The profile functions' reading and writing of one INI value, on the text of a file held in
// memory: section and key names compare without regard to ASCII case, the first matching
// section and key win, blanks around names and values are dropped, and a value enclosed in a
// pair of equal quotes loses them. Writing keeps every other line as it was.
#include <string>

namespace platform::sim::ini_text {

std::string read(const std::string& text, const std::string& section, const std::string& key,
                 const std::string& default_value);
// The text with `key` of `section` set to `value`: the key's line is replaced, or a new line is
// put after the section's last entry, or the section is appended with the key. A replaced line
// keeps the file's spelling of the key. New lines end as the text's lines do (CR LF for a text
// without line ends).
std::string write(const std::string& text, const std::string& section, const std::string& key,
                  const std::string& value);

}  // namespace platform::sim::ini_text
