#include "host/session_log.h"

#include <cerrno>
#include <cstring>

#include "host/host_requests.h"

namespace host {
namespace {

using platform::posix::Ending;
using platform::posix::Side;

// What the log holds may be a password on its way: it is overwritten before it is let go.
void zero_bytes(char* data, std::size_t size) {
  volatile char* p = data;
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}
void wipe(std::string& s) {
  zero_bytes(s.data(), s.size());
  s.clear();
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string show(std::string_view text) { return printable(std::string(text).c_str()); }

// The same, but a NUL shows as \x00 instead of ending the text.
std::string show_bytes(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nul = text.find('\0', at);
    const std::size_t end = nul == std::string_view::npos ? text.size() : nul;
    out += show(text.substr(at, end - at));
    if (nul == std::string_view::npos) break;
    out += "\\x00";
    at = nul + 1;
  }
  return out;
}

constexpr std::size_t kLongestLine = 16 * 1024;
constexpr std::size_t kLongestFrame = 70 * 1024;

}  // namespace

std::string masked_irc_line(std::string_view line) {
  // The words before the text: an optional prefix, the command and its target.
  std::size_t at = 0;
  auto skip_word = [&] {
    while (at < line.size() && line[at] == ' ') ++at;
    while (at < line.size() && line[at] != ' ') ++at;
  };
  if (!line.empty() && line[0] == ':') skip_word();
  const std::size_t command_start = at;
  skip_word();
  std::string_view command = line.substr(command_start, at - command_start);
  while (!command.empty() && command.front() == ' ') command.remove_prefix(1);
  if (!starts_with_nocase(command, "PRIVMSG") && !starts_with_nocase(command, "NOTICE")) return std::string(line);
  skip_word();  // the target
  while (at < line.size() && line[at] == ' ') ++at;
  if (at < line.size() && line[at] == ':') ++at;
  const std::string_view text = line.substr(at);
  if (!starts_with_nocase(text, "CONNECT") || (text.size() > 7 && text[7] != ' ')) return std::string(line);
  // CONNECT name password: the name is kept, every byte after it goes.
  const std::size_t args = at + 8;
  if (args >= line.size()) return std::string(line);
  const std::size_t space = line.find(' ', args);
  if (space == std::string_view::npos) return std::string(line.substr(0, args)) + "***";
  return std::string(line.substr(0, space)) + " ***";
}

std::string masked_toc_command(std::string_view command) {
  while (!command.empty() && command.back() == '\0') command.remove_suffix(1);
  if (!starts_with_nocase(command, "TOC_SIGNON ") && !starts_with_nocase(command, "TOC2_SIGNON ")) return std::string(command);
  // toc_signon host port name password language version: the fifth word is the password.
  std::size_t at = 0;
  for (int word = 0; word < 4; ++word) {
    at = command.find(' ', at);
    if (at == std::string_view::npos) return std::string(command.substr(0, command.find(' '))) + " ***";
    ++at;
  }
  const std::size_t end = command.find(' ', at);
  std::string out(command.substr(0, at));
  out += "***";
  if (end != std::string_view::npos) out += command.substr(end);
  return out;
}

std::string listen_failure_text(int port, int error) {
  const std::string what = "port " + std::to_string(port);
  switch (error) {
    case 0:
      return what + " is out of range (1 to 65535)";
    case EADDRINUSE:
      return what + " is already in use";
    case EACCES:
    case EPERM:
      return what + " needs privileges this user does not have (ports below 1024 do)";
    case EADDRNOTAVAIL:
      return what + " is not available on this machine";
    default:
      return what + " cannot be opened: " + std::strerror(error);
  }
}

std::string socket_error_text(int code) {
  switch (code) {
    case 10061: return "the connection was refused (10061)";
    case 10060: return "the connection timed out (10060)";
    case 10054: return "the connection was reset (10054)";
    case 10053: return "the connection was aborted (10053)";
    case 10065: return "the host is unreachable (10065)";
    case 10051: return "the network is unreachable (10051)";
    case 11001: return "no such host (11001)";
    case 11002: return "the name lookup failed for now (11002)";
    default: return "socket error " + std::to_string(code);
  }
}

SessionLog::~SessionLog() {
  for (auto& [id, client] : clients_) {
    wipe(client.from_client);
    wipe(client.to_client);
  }
  wipe(toc_in_.buffer);
  wipe(toc_out_.buffer);
}

void SessionLog::listening(int port) {
  has_listened_ = true;
  log_.line(1, "listening for the IRC client on port " + std::to_string(port));
}

void SessionLog::listen_failed(int port, int error) {
  log_.line(1, "cannot listen for the IRC client: " + listen_failure_text(port, error));
  if (on_listen_failed) on_listen_failed(port, error);
}

void SessionLog::stopped_listening(int port) {
  log_.line(1, "stopped listening on port " + std::to_string(port));
  for (auto& [id, client] : clients_) {
    wipe(client.from_client);
    wipe(client.to_client);
  }
  clients_.clear();
}

std::size_t SessionLog::clients_kept() const {
  std::size_t n = 0;
  for (const auto& [id, client] : clients_) n += !client.accepting && !client.ended;
  return n;
}

void SessionLog::accepting(std::uint64_t id, const std::string& peer) {
  IrcClient& client = clients_[id];
  client.peer = peer;
}

void SessionLog::accept_done(std::uint64_t id) {
  const auto found = clients_.find(id);
  if (found == clients_.end()) return;
  IrcClient& client = found->second;
  const std::string peer = show(client.peer);
  if (client.ended) {
    // Closed by the accept handler itself: the gateway keeps one client, and only a local one.
    const std::string why = client.peer != "127.0.0.1" ? "only 127.0.0.1 may connect"
                            : clients_kept() > 0     ? "another client is connected"
                                                     : "closed at once";
    log_.line(1, "refused an IRC client from " + peer + ": " + why);
    clients_.erase(found);
    return;
  }
  client.accepting = false;
  log_.line(1, "IRC client connected from " + peer);
}

void SessionLog::connecting(const std::string& host, int port) {
  signed_off_by_server_ = false;
  refused_with_.clear();
  wipe(toc_in_.buffer);
  wipe(toc_out_.buffer);
  toc_in_.flapon_seen = toc_out_.flapon_seen = false;
  log_.line(1, "connecting to the TOC server " + show(host) + " port " + std::to_string(port));
}

void SessionLog::connected(const std::string& peer) { log_.line(1, "connected to the TOC server at " + show(peer)); }

void SessionLog::connect_failed(int code) {
  log_.line(1, "cannot connect to the TOC server: " + socket_error_text(code));
}

void SessionLog::bytes(Side side, std::uint64_t id, bool incoming, std::string_view data) {
  // Nothing of the traffic is told without -v: the bytes need not be followed at all.
  if (!log_.shows(1)) return;
  if (side == Side::toc) return toc_bytes(incoming ? toc_in_ : toc_out_, incoming, data);
  const auto found = clients_.find(id);
  if (found == clients_.end()) return;
  IrcClient& client = found->second;
  std::string& pending = incoming ? client.from_client : client.to_client;
  for (const char c : data) {
    if (c != '\n') {
      if (incoming && client.skipping_from_client) continue;
      pending.push_back(c);
      if (pending.size() > kLongestLine) {
        // Shown cut, its rest never: a password may be anywhere in it.
        if (incoming) {
          client.skipping_from_client = true;
          log_.line(2, "irc <- (a line of more than 16 KB, not shown)");
        } else {
          log_.line(2, "irc -> " + show(pending) + "...");
        }
        wipe(pending);
      }
      continue;
    }
    if (incoming && client.skipping_from_client) {
      client.skipping_from_client = false;
      continue;
    }
    if (!pending.empty() && pending.back() == '\r') pending.pop_back();
    irc_line(client, incoming, pending);
    wipe(pending);
  }
}

void SessionLog::irc_line(IrcClient& client, bool from_client, const std::string& line) {
  if (log_.shows(2)) {
    std::string shown = from_client ? masked_irc_line(line) : line;
    log_.line(2, std::string(from_client ? "irc <- " : "irc -> ") + show_bytes(shown));
    wipe(shown);
  }
  // The registration's first numeric (001 for a client that negotiated capabilities, else
  // 003) names the nick the client registered with.
  if (!from_client && !client.registered) {
    constexpr std::string_view kServer = ":Gatelink 00";
    if (line.compare(0, kServer.size(), kServer) == 0 && line.size() > kServer.size() + 2 &&
        (line[kServer.size()] == '1' || line[kServer.size()] == '3') && line[kServer.size() + 1] == ' ') {
      client.registered = true;
      const std::size_t at = kServer.size() + 2;
      const std::string nick = line.substr(at, line.find(' ', at) - at);
      log_.line(1, "IRC client from " + show(client.peer) + " registered as " + show(nick));
    }
  }
}

void SessionLog::toc_bytes(TocStream& stream, bool incoming, std::string_view data) {
  stream.buffer.append(data);
  std::string& b = stream.buffer;
  // Frames are cut at a moving offset and the consumed front goes once at the end: a read
  // that brings thousands of frames costs no copy of the rest per frame.
  std::size_t at = 0;
  const auto drop_front = [&] {
    if (at == 0) return;
    zero_bytes(b.data(), at);  // it may have held a sign-on
    b.erase(0, at);
    at = 0;
  };
  for (;;) {
    if (!incoming && !stream.flapon_seen) {
      constexpr std::string_view kFlapOn = "FLAPON\r\n\r\n";
      if (b.size() - at < kFlapOn.size()) return drop_front();
      stream.flapon_seen = true;
      log_.line(2, "toc -> " + show(b.substr(at, 6)));
      at += kFlapOn.size();
      continue;
    }
    if (b.size() - at < 6) return drop_front();
    const char* h = b.data() + at;
    if (h[0] != '*') {
      log_.line(2, std::string(incoming ? "toc <- " : "toc -> ") + std::to_string(b.size() - at) + " bytes that are not a frame");
      wipe(b);
      return;
    }
    const int type = static_cast<unsigned char>(h[1]);
    const int seq = static_cast<unsigned char>(h[2]) << 8 | static_cast<unsigned char>(h[3]);
    const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(h[4]) << 8 | static_cast<unsigned char>(h[5]));
    if (b.size() - at < 6 + length) {
      if (b.size() - at > kLongestFrame) return wipe(b);
      return drop_front();
    }
    std::string frame_data = b.substr(at + 6, length);
    at += 6 + length;
    toc_frame(incoming, type, seq, frame_data);
    wipe(frame_data);
  }
}

void SessionLog::toc_frame(bool incoming, int type, int seq, const std::string& data) {
  static const char* const kTypes[] = {"?", "SIGNON", "DATA", "ERROR", "SIGNOFF", "KEEP_ALIVE"};
  const char* type_name = type >= 1 && type <= 5 ? kTypes[type] : "?";
  if (log_.shows(2)) {
    std::string shown = type == 2 ? (incoming ? std::string(data) : masked_toc_command(data)) : std::string();
    while (!shown.empty() && shown.back() == '\0') shown.pop_back();
    std::string text = std::string(incoming ? "toc <- " : "toc -> ") + type_name + " " + std::to_string(type) +
                       " seq " + std::to_string(seq);
    if (type == 2) text += ": " + show_bytes(shown);
    else if (type == 1 && !incoming && data.size() > 8) text += ": " + show_bytes(std::string_view(data).substr(8));
    log_.line(2, text);
    wipe(shown);
  }
  if (incoming) {
    if (type == 4) signed_off_by_server_ = true;
    if (type != 2) return;
    if (data.compare(0, 8, "SIGN_ON:") == 0) log_.line(1, "signed on to AIM as " + show(screen_name_));
    if (data.compare(0, 6, "ERROR:") == 0) {
      const std::string code = data.substr(6, 3);
      log_.line(1, "the TOC server sent ERROR:" + show(code));
      if (code.size() == 3 && code >= "980") refused_with_ = "ERROR:" + code;
    }
    return;
  }
  if (type == 2 && (data.compare(0, 11, "toc_signon ") == 0)) {
    // The fourth word is the screen name.
    std::size_t at = 0;
    for (int word = 0; word < 3 && at != std::string::npos; ++word) {
      at = data.find(' ', at);
      if (at != std::string::npos) ++at;
    }
    screen_name_ = at == std::string::npos ? std::string() : data.substr(at, data.find(' ', at) - at);
    log_.line(1, "signing on as " + show(screen_name_));
  }
}

void SessionLog::ended(Side side, std::uint64_t id, Ending how, int code) {
  if (side == Side::toc) {
    std::string why;
    if (signed_off_by_server_)
      why = "the server signed this connection off (the screen name signed on elsewhere)";
    else if (!refused_with_.empty())
      why = "the server refused the sign-on (" + refused_with_ + ")";
    else if (how == Ending::by_peer)
      why = "the server closed the connection";
    else if (how == Ending::failed)
      why = socket_error_text(code);
    else
      why = "closed by the gateway (DISCONNECT, the proxy switch or the end of the program)";
    log_.line(1, "TOC connection ended: " + why);
    wipe(toc_in_.buffer);
    wipe(toc_out_.buffer);
    return;
  }
  const auto found = clients_.find(id);
  if (found == clients_.end()) return;
  IrcClient& client = found->second;
  client.ended = true;
  if (client.accepting) return;  // a refusal, told once the accept handler is done
  const std::string why = how == Ending::by_peer ? "the client closed the connection"
                          : how == Ending::failed ? socket_error_text(code)
                                                  : "closed by the gateway";
  log_.line(1, "IRC client from " + show(client.peer) + " disconnected: " + why);
  wipe(client.from_client);
  wipe(client.to_client);
  clients_.erase(found);
}

}  // namespace host
