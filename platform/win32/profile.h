#pragma once
// INI values through the system's profile functions, one value at a time.
#include <string>

namespace platform::win32::profile {

// GetPrivateProfileStringA as it is. A path without a directory means a file in the Windows
// directory, as the profile functions have it.
std::string read(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& default_value);
// WritePrivateProfileStringA; throws std::runtime_error when it fails.
void write(const std::string& path, const std::string& section, const std::string& key,
           const std::string& value);

}  // namespace platform::win32::profile
