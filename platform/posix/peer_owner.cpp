#include "platform/posix/peer_owner.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace platform::posix {
namespace {

// "0100007F:1A0B": the address's four bytes as the kernel prints the 32-bit word that holds
// them, then the port, both in upper-case hex.
std::string end_text(TcpEnd end, bool v6) {
  char text[48];
  std::snprintf(text, sizeof text, "%s%08X:%04X", v6 ? "0000000000000000FFFF0000" : "",
                static_cast<unsigned>(end.address), static_cast<unsigned>(end.port));
  return text;
}

bool same_hex(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

// The next word of a row, from `at` on; empty at the row's end.
std::string_view next_word(std::string_view row, std::size_t& at) {
  while (at < row.size() && row[at] == ' ') ++at;
  const std::size_t start = at;
  while (at < row.size() && row[at] != ' ') ++at;
  return row.substr(start, at - start);
}

std::optional<unsigned> whole_number(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  unsigned long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<unsigned>(value);
}

std::string read_file(const char* path) {
  std::string text;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return text;
  char buffer[8192];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

}  // namespace

std::optional<unsigned> tcp_socket_uid(std::string_view table, bool v6, TcpEnd local,
                                       TcpEnd remote) {
  const std::string want_local = end_text(local, v6);
  const std::string want_remote = end_text(remote, v6);
  std::size_t line_start = table.find('\n');  // past the heading
  while (line_start != std::string_view::npos && line_start < table.size()) {
    ++line_start;
    const std::size_t line_end = table.find('\n', line_start);
    const std::string_view row =
        table.substr(line_start, line_end == std::string_view::npos ? std::string_view::npos
                                                                    : line_end - line_start);
    line_start = line_end;
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    std::size_t at = 0;
    std::string_view words[10];
    for (auto& word : words) word = next_word(row, at);
    if (!same_hex(words[1], want_local) || !same_hex(words[2], want_remote)) continue;
    if (words[9].empty() || words[9] == "0") continue;
    if (auto uid = whole_number(words[7])) return uid;
  }
  return std::nullopt;
}

PeerOwner peer_owner_of(int fd) {
  sockaddr_in peer{}, ours{};
  socklen_t peer_size = sizeof peer, our_size = sizeof ours;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &our_size) != 0 ||
      peer.sin_family != AF_INET)
    return {};
  const TcpEnd peer_end{peer.sin_addr.s_addr, ntohs(peer.sin_port)};
  const TcpEnd our_end{ours.sin_addr.s_addr, ntohs(ours.sin_port)};
  std::optional<unsigned> uid =
      tcp_socket_uid(read_file("/proc/net/tcp"), false, peer_end, our_end);
  if (!uid) uid = tcp_socket_uid(read_file("/proc/net/tcp6"), true, peer_end, our_end);
  if (!uid) return {};
  const PeerOwner::Kind kind =
      *uid == ::geteuid() ? PeerOwner::Kind::same_user : PeerOwner::Kind::other_user;
  return {kind, "uid " + std::to_string(*uid)};
}

}  // namespace platform::posix
