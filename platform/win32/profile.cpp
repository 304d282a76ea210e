#include "platform/win32/profile.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

#include "platform/win32/win32_stream.h"

namespace platform::win32::profile {

std::string read(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& default_value) {
  // The profile functions cut a value to the buffer and say so only by filling it: grow until
  // the value fits with room to spare.
  std::vector<char> buf(256);
  for (;;) {
    const DWORD n =
        ::GetPrivateProfileStringA(section.c_str(), key.c_str(), default_value.c_str(), buf.data(),
                                   static_cast<DWORD>(buf.size()), path.c_str());
    if (n + 1 < buf.size() || buf.size() >= (std::size_t{1} << 26))
      return std::string(buf.data(), n);
    buf.resize(buf.size() * 4);
  }
}

void write(const std::string& path, const std::string& section, const std::string& key,
           const std::string& value) {
  if (::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str()))
    return;
  const DWORD err = ::GetLastError();
  throw std::runtime_error("cannot write " + key + " to " + path + ": " +
                           system_message(static_cast<int>(err)));
}

}  // namespace platform::win32::profile
