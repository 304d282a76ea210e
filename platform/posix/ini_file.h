#pragma once
// INI files on disk, one value at a time, for the backends that keep their settings in real
// files. The text rules are those of platform/ini_text.h; this layer only reads the file (a
// missing one reads as empty) and puts the new content in its place atomically.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini_store.h"

namespace platform::ini {

std::string read(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& default_value);
// Throws std::runtime_error when the file cannot be read (other than being missing) or written.
void write(const std::string& path, const std::string& section, const std::string& key,
           const std::string& value);

}  // namespace platform::ini

namespace platform::posix {

// What a program running the plug-in puts over one settings file for a run: values read in
// place of the file's and never written to it, and values that are read only while the file
// is open to its owner alone (a stored password), else refused with a report.
struct IniOverlay {
  struct Value {
    std::string section, key, value;
  };
  struct Key {
    std::string section, key;
    // What a refused key reads as: the caller's default unless set. A secret that guards a
    // door reads as one nobody knows, so that the door stays shut.
    std::optional<std::string> refused_value = std::nullopt;
  };
  std::string path;
  std::vector<Value> values;
  std::vector<Key> owner_only;
  // The file's permission bits when an owner-only key was asked for and refused.
  std::function<void(const Key& key, unsigned mode)> on_refused;
};

// The posix backend's INI store: the files on disk, with the overlay over its file.
class IniFiles final : public IniStore {
 public:
  std::string read(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& default_value) override;
  void write(const std::string& path, const std::string& section, const std::string& key,
             const std::string& value) override;
  void set_overlay(IniOverlay overlay) { overlay_ = std::move(overlay); }

 private:
  IniOverlay overlay_;
};

}  // namespace platform::posix
