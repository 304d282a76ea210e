#pragma once
// INI files, one value at a time, with the profile functions' behaviour: the settings store a
// backend offers.
#include <string>

namespace platform {

class IniStore {
 public:
  virtual ~IniStore() = default;
  // Section and key names compare without regard to case; a missing file, section or key
  // gives `default_value`.
  virtual std::string read(const std::string& path, const std::string& section,
                           const std::string& key, const std::string& default_value) = 0;
  // Creates the file, section or key as needed and keeps every other line; replaces the file
  // atomically. Throws std::runtime_error when the file cannot be written.
  virtual void write(const std::string& path, const std::string& section, const std::string& key,
                     const std::string& value) = 0;
};

}  // namespace platform
