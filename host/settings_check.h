#pragma once
// A look at the settings file before the plug-in reads it, for the standalone program: what
// the plug-in would pass over in silence (a file it cannot read, a value that is not a
// number, a key or section it does not know) gets one warning line naming the file, the line
// and the key. The defaults still apply where the plug-in finds no value.
#include <string>
#include <vector>

namespace host {

// The warnings for the file at `path`, in the order of its lines; none for a missing file.
// The text of a password is never part of one.
std::vector<std::string> check_settings_file(const std::string& path);

}  // namespace host
