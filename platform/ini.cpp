#include "platform/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace platform::ini {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// One line of the file as it stands, its terminator kept apart so that rewriting the file
// leaves every untouched line byte for byte as it was.
struct Line {
  std::string body;
  std::string end;  // "\r\n", "\n" or "" for a last line without one
  enum class Kind { other, section, entry } kind = Kind::other;
  std::string_view name;   // section or key name, trimmed (views into body)
  std::string_view value;  // the entry's value, trimmed
};

std::vector<Line> split(const std::string& text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    Line line;
    if (nl == std::string::npos) {
      line.body = text.substr(start);
      start = text.size();
    } else {
      std::size_t body_end = nl;
      if (body_end > start && text[body_end - 1] == '\r') --body_end;
      line.body = text.substr(start, body_end - start);
      line.end = text.substr(body_end, nl + 1 - body_end);
      start = nl + 1;
    }
    lines.push_back(std::move(line));
  }
  // Classify once the vector no longer moves, since the names are views into the bodies.
  for (Line& line : lines) {
    const std::string_view content = trim(line.body);
    if (content.empty() || content.front() == ';') continue;
    if (content.front() == '[') {
      const std::size_t close = content.rfind(']');
      if (close == std::string_view::npos) continue;
      line.kind = Line::Kind::section;
      line.name = trim(content.substr(1, close - 1));
      continue;
    }
    const std::size_t eq = content.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(content.substr(0, eq));
    if (key.empty()) continue;
    line.kind = Line::Kind::entry;
    line.name = key;
    line.value = trim(content.substr(eq + 1));
  }
  return lines;
}

// Where a section and a key sit in the file: the index of the first section of that name, the
// line after its last non-blank line, and the first entry of that key in it.
struct Place {
  std::size_t section = std::string::npos;
  std::size_t section_end = std::string::npos;  // insertion point for a new key
  std::size_t entry = std::string::npos;
};

Place find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Place place;
  std::size_t i = 0;
  for (; i < lines.size(); ++i) {
    if (lines[i].kind == Line::Kind::section && same_name(lines[i].name, section)) break;
  }
  if (i == lines.size()) return place;
  place.section = i;
  place.section_end = i + 1;
  for (std::size_t j = i + 1; j < lines.size(); ++j) {
    const Line& line = lines[j];
    if (line.kind == Line::Kind::section) break;
    if (!trim(line.body).empty()) place.section_end = j + 1;
    if (line.kind == Line::Kind::entry && place.entry == std::string::npos &&
        same_name(line.name, key))
      place.entry = j;
  }
  return place;
}

std::string unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// New lines end as the file's lines already do; a file without any line end gets CR LF, the
// way the profile functions write it.
std::string line_end_of(const std::string& text) {
  const std::size_t nl = text.find('\n');
  if (nl == std::string::npos) return "\r\n";
  return (nl > 0 && text[nl - 1] == '\r') ? "\r\n" : "\n";
}

Line plain_line(std::string body, std::string end) {
  Line line;
  line.body = std::move(body);
  line.end = std::move(end);
  return line;
}

// 0, or the errno of the failure.
int read_file(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buf[8192];
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      err = errno;
      break;
    }
  }
  ::close(fd);
  return err;
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(err));
}

// Where the bytes really go: a settings file reached through a symbolic link keeps the link.
std::string write_target(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) return resolved;
  }
  return path;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Writes `text` to a fresh file next to `target` and renames it over the target, so that a
// reader (or a crash) sees either the old file or the new one, never a torn mixture.
void replace_file(const std::string& target, const std::string& text) {
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    // A read-only settings file stays as it is, as it would under the profile functions; the
    // rename below would otherwise replace it regardless of its mode.
    if (!S_ISREG(st.st_mode)) fail("cannot write", target, EISDIR);
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target.c_str(), W_OK) != 0)
      fail("cannot write", target, EACCES);
  }

  static std::atomic<unsigned> counter{0};
  const std::string temp = target + ".tmp." + std::to_string(::getpid()) + "." +
                           std::to_string(counter.fetch_add(1));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail("cannot write", target, errno);

  auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    fail("cannot write", target, err);
  };
  if (exists) {
    if (::fchmod(fd, st.st_mode & 07777) != 0) abandon(errno);
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Only a privileged process may give the file away; keeping our own ownership is fine.
    }
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) abandon(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    fail("cannot write", target, err);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    fail("cannot write", target, err);
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  const int dir = ::open(directory_of(target).c_str(), O_RDONLY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

std::string read(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& default_value) {
  // The profile functions drop trailing blanks of the default.
  std::string_view fallback = default_value;
  while (!fallback.empty() && is_blank(fallback.back())) fallback.remove_suffix(1);

  std::string text;
  if (read_file(path, text) != 0) return std::string(fallback);
  const std::vector<Line> lines = split(text);
  const Place place = find(lines, trim(section), trim(key));
  if (place.entry == std::string::npos) return std::string(fallback);
  return unquote(lines[place.entry].value);
}

void write(const std::string& path, const std::string& section, const std::string& key,
           const std::string& value) {
  const std::string target = write_target(path);
  std::string text;
  const int err = read_file(target, text);
  if (err == ENOENT) {
    text.clear();
  } else if (err != 0) {
    fail("cannot read", target, err);
  }
  const std::string eol = line_end_of(text);
  std::vector<Line> lines = split(text);
  const std::string_view section_name = trim(section);
  const std::string_view key_name = trim(key);
  const Place place = find(lines, section_name, key_name);

  if (place.entry != std::string::npos) {
    Line& line = lines[place.entry];
    line.body = std::string(line.name) + "=" + value;
  } else if (place.section != std::string::npos) {
    Line added = plain_line(std::string(key_name) + "=" + value, eol);
    Line& before = lines[place.section_end - 1];
    if (before.end.empty()) before.end = eol;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.section_end), std::move(added));
  } else {
    if (!lines.empty()) {
      if (lines.back().end.empty()) lines.back().end = eol;
      if (!trim(lines.back().body).empty()) lines.push_back(plain_line("", eol));
    }
    lines.push_back(plain_line("[" + std::string(section_name) + "]", eol));
    lines.push_back(plain_line(std::string(key_name) + "=" + value, eol));
  }

  std::string out;
  out.reserve(text.size() + key.size() + value.size() + section.size() + 8);
  for (const Line& line : lines) {
    out += line.body;
    out += line.end;
  }
  replace_file(target, out);
}

}  // namespace platform::ini
