#pragma once
// INI files on disk, one value at a time, for the backends that keep their settings in real
// files. The text rules are those of platform/ini_text.h; this layer only reads the file (a
// missing one reads as empty) and puts the new content in its place atomically.
#include <string>

namespace platform::ini {

std::string read(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& default_value);
// Throws std::runtime_error when the file cannot be read (other than being missing) or written.
void write(const std::string& path, const std::string& section, const std::string& key,
           const std::string& value);

}  // namespace platform::ini
