#pragma once
// INI files as the profile functions read and write them, shared by the backends that keep
// their settings in real files.
#include <string>

namespace platform::ini {

std::string read(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& default_value);
// Throws std::runtime_error when the file cannot be written.
void write(const std::string& path, const std::string& section, const std::string& key,
           const std::string& value);

}  // namespace platform::ini
