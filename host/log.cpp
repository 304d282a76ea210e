#include "host/log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace host {

Log::~Log() {
  if (file_) std::fclose(file_);
}

void Log::open(int level, const std::string& path) {
  level_ = level;
  if (path.empty()) return;
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (!file)
    throw std::runtime_error("cannot open the log file " + path + ": " + std::strerror(errno));
  if (file_) std::fclose(file_);
  file_ = file;
}

std::string time_stamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char text[40] = {};
  if (const std::tm* local = std::localtime(&seconds))
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  char full[48];
  std::snprintf(full, sizeof full, "%s.%03d", text, static_cast<int>(ms));
  return full;
}

void Log::stamped(std::FILE* to, std::string_view text) {
  std::fprintf(to, "%s %.*s\n", time_stamp().c_str(), static_cast<int>(text.size()), text.data());
  std::fflush(to);
}

void Log::line(int level, std::string_view text) {
  if (!shows(level)) return;
  stamped(file_ ? file_ : stderr, text);
}

void Log::warn(std::string_view text) {
  std::fprintf(stderr, "gatelink: warning: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  if (file_) stamped(file_, std::string("warning: ").append(text));
}

}  // namespace host
