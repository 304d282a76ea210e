#pragma once
// Byte-string helpers that every protocol parser uses. Positions are counted from 1 and every
// cut clamps at the ends of the text, the way a substring of a short text is simply shorter:
// a malformed or truncated line yields short or empty fields, never an exception.
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Up to `count` bytes starting at 1-based `index`. An index below 1 counts from 1, a count
// below 0 counts as 0; whatever lies beyond the end of `s` is simply not there.
std::string copy(std::string_view s, long index, long count);
// Everything from 1-based `index` to the end.
std::string copy_from(std::string_view s, long index);
// The first `count` bytes, and `s` less its first / last `count` bytes.
std::string left(std::string_view s, long count);
std::string drop_first(std::string_view s, long count);
std::string drop_last(std::string_view s, long count);
// `s` with `count` bytes removed from 1-based `index` on.
std::string erase(std::string_view s, long index, long count);

// 1-based position of the first `needle` in `s` at or after 1-based `from`; 0 when absent.
long pos(std::string_view needle, std::string_view s, long from = 1);
// The same, comparing ASCII letters without regard to case.
long pos_nocase(std::string_view needle, std::string_view s, long from = 1);

// ASCII-only case mapping (bytes 0x80 and up are left as they are).
char upper_ascii(char c);
char lower_ascii(char c);
std::string upper_ascii(std::string_view s);
std::string lower_ascii(std::string_view s);
bool equal_nocase(std::string_view a, std::string_view b);

// True when the first pattern.size() bytes of `line`, ASCII-upper-cased, equal `pattern`
// (given in upper case). A line shorter than the pattern never matches.
bool has_prefix_upper(std::string_view line, std::string_view pattern);

// Every occurrence of byte `c` removed.
std::string remove_all(std::string_view s, char c);

// Overwrites the bytes of a secret before it is released, in a way the optimiser keeps.
void wipe(std::string& secret);
// Whether two secrets are equal, in a time that depends on the length of `given` only: how
// long a wrong guess takes tells nothing of how much of it was right.
bool equal_secret(std::string_view given, std::string_view secret);

}  // namespace text
