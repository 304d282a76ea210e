#include "platform/posix/ini_file.h"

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
#include <utility>

#include "platform/ini_text.h"

namespace platform::ini {
namespace {

// The settings file may hold a stored password: every copy of its text is zeroed before its
// memory is given back (stores the compiler may not drop as dead).
void zero(char* p, std::size_t n) {
  volatile char* v = p;
  for (std::size_t i = 0; i < n; ++i) v[i] = 0;
}
void zero_and_clear(std::string& s) {
  zero(s.data(), s.size());
  s.clear();
}
struct zeroed_on_exit {
  std::string& text;
  ~zeroed_on_exit() { zero_and_clear(text); }
};

// 0, or the errno of the failure. The text grows in place: a block it outgrows is zeroed
// before it is freed.
int read_file(const std::string& path, std::string& out) {
  zero_and_clear(out);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0)
    out.reserve(static_cast<std::size_t>(st.st_size) + 1);
  char buf[8192];
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      const auto got = static_cast<std::size_t>(n);
      if (out.size() + got > out.capacity()) {
        std::string grown;
        grown.reserve(2 * (out.size() + got));
        grown.append(out);
        out.swap(grown);
        zero_and_clear(grown);
      }
      out.append(buf, got);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      err = errno;
      break;
    }
  }
  zero(buf, sizeof buf);
  ::close(fd);
  return err;
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
  std::string message = what;
  message.append(" ").append(path).append(": ").append(std::strerror(err));
  throw std::runtime_error(message);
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
  std::string temp = target;
  temp.append(".tmp.").append(std::to_string(::getpid())).append(".");
  temp.append(std::to_string(counter.fetch_add(1)));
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
  // A file that is missing or cannot be read reads as an empty one: every key gives the default.
  std::string text;
  const zeroed_on_exit wipe_text{text};
  if (read_file(path, text) != 0) zero_and_clear(text);
  return read_value(text, section, key, default_value);
}

void write(const std::string& path, const std::string& section, const std::string& key,
           const std::string& value) {
  const std::string target = write_target(path);
  std::string text;
  const zeroed_on_exit wipe_text{text};
  const int err = read_file(target, text);
  if (err == ENOENT) {
    zero_and_clear(text);
  } else if (err != 0) {
    fail("cannot read", target, err);
  }
  std::string updated = with_value(text, section, key, value);
  const zeroed_on_exit wipe_updated{updated};
  replace_file(target, updated);
}

}  // namespace platform::ini

namespace platform::posix {

namespace {

// Section and key names compare as the INI rules do.
bool same_name(std::string_view a, std::string_view b) { return ini::same_name_trimmed(a, b); }

}  // namespace

std::string IniFiles::read(const std::string& path, const std::string& section,
                           const std::string& key, const std::string& default_value) {
  if (!overlay_.path.empty() && path == overlay_.path) {
    for (const auto& v : overlay_.values)
      if (same_name(v.section, section) && same_name(v.key, key)) return v.value;
    for (const auto& k : overlay_.owner_only) {
      if (!same_name(k.section, section) || !same_name(k.key, key)) continue;
      // A key that is missing or empty holds no secret: nothing to refuse.
      std::string value = ini::read(path, section, key, "");
      const bool empty = value.empty();
      for (volatile char& c : value) c = '\0';
      if (empty) return default_value;
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        if (overlay_.on_refused) overlay_.on_refused(k, static_cast<unsigned>(st.st_mode & 07777));
        return k.refused_value ? *k.refused_value : default_value;
      }
    }
  }
  return ini::read(path, section, key, default_value);
}

void IniFiles::write(const std::string& path, const std::string& section, const std::string& key,
                     const std::string& value) {
  if (!overlay_.path.empty() && path == overlay_.path) {
    for (const auto& v : overlay_.values)
      if (same_name(v.section, section) && same_name(v.key, key)) return;
  }
  ini::write(path, section, key, value);
}

}  // namespace platform::posix
