#pragma once
// The standalone program's log: what the gateway does, for a person to read, one line each
// with the local time in front, on standard error or in a file. Warnings are shown whatever
// the level. The plug-in never writes here; the host and the sockets' watch do.
#include <cstdio>
#include <string>
#include <string_view>

namespace host {

class Log {
 public:
  Log() = default;
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Level 0 is silent, 1 tells what happens, 2 adds every line and frame. With a path the
  // lines are appended to that file instead of standard error. Throws std::runtime_error
  // when the file cannot be opened.
  void open(int level, const std::string& path);
  int level() const { return level_; }
  bool shows(int level) const { return level_ >= level; }

  // One line at this level, when the log shows it. The text must be printable already.
  void line(int level, std::string_view text);
  // Always on standard error, as "gatelink: warning: TEXT", and in the log file if there is one.
  void warn(std::string_view text);

 private:
  void stamped(std::FILE* to, std::string_view text);

  int level_ = 0;
  std::FILE* file_ = nullptr;
};

// "2026-05-01 14:03:07.250", the local time now.
std::string time_stamp();

}  // namespace host
