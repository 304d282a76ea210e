#include "host/session_log.h"

#include <cerrno>
#include <cstring>

#include "host/host_requests.h"

namespace host {
namespace {

using platform::posix::Ending;
using platform::posix::Side;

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

// The most of one line or frame shown; the rest is cut off.
constexpr std::size_t kLongestShown = 16 * 1024;

std::string shown_cut(std::string_view text) {
  if (text.size() <= kLongestShown) return show_bytes(text);
  return show_bytes(text.substr(0, kLongestShown)) + "... (" + std::to_string(text.size()) +
         " bytes)";
}

}  // namespace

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
    case 10061:
      return "the connection was refused (10061)";
    case 10060:
      return "the connection timed out (10060)";
    case 10054:
      return "the connection was reset (10054)";
    case 10053:
      return "the connection was aborted (10053)";
    case 10065:
      return "the host is unreachable (10065)";
    case 10051:
      return "the network is unreachable (10051)";
    case 11001:
      return "no such host (11001)";
    case 11002:
      return "the name lookup failed for now (11002)";
    default:
      return "socket error " + std::to_string(code);
  }
}

SessionLog::~SessionLog() = default;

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
  clients_.clear();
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
    // Closed by the accept handler itself, which said why.
    const std::string why =
        client.refused_why.empty() ? "closed at once" : show(client.refused_why);
    log_.line(1, "refused an IRC client from " + peer + ": " + why);
    clients_.erase(found);
    return;
  }
  client.accepting = false;
  log_.line(1, "IRC client connected from " + peer +
                   (client.note.empty() ? "" : ", " + show(client.note)));
}

void SessionLog::irc_verdict(std::uint64_t id, bool refused, std::string_view why) {
  const auto found = clients_.find(id);
  if (found == clients_.end()) return;
  (refused ? found->second.refused_why : found->second.note) = why;
}

void SessionLog::connecting(const std::string& host, int port) {
  signed_off_by_server_ = false;
  refused_with_.clear();
  log_.line(1, "connecting to the TOC server " + show(host) + " port " + std::to_string(port));
}

void SessionLog::connected(const std::string& peer) {
  log_.line(1, "connected to the TOC server at " + show(peer));
}

void SessionLog::connect_failed(int code) {
  log_.line(1, "cannot connect to the TOC server: " + socket_error_text(code));
}

void SessionLog::irc_line(std::uint64_t id, bool from_client, std::string_view line) {
  const auto found = clients_.find(id);
  if (found == clients_.end()) return;
  IrcClient& client = found->second;
  if (log_.shows(2))
    log_.line(2, std::string(from_client ? "irc <- " : "irc -> ") + shown_cut(line));
  // The registration's first numeric (001 for a client that negotiated capabilities, else
  // 003) names the nick the client registered with.
  if (!from_client && !client.registered) {
    constexpr std::string_view kServer = ":Gatelink 00";
    if (line.substr(0, kServer.size()) == kServer && line.size() > kServer.size() + 2 &&
        (line[kServer.size()] == '1' || line[kServer.size()] == '3') &&
        line[kServer.size() + 1] == ' ') {
      client.registered = true;
      const std::size_t at = kServer.size() + 2;
      const std::string_view nick = line.substr(at, line.find(' ', at) - at);
      log_.line(1, "IRC client from " + show(client.peer) + " registered as " + show(nick));
    }
  }
}

void SessionLog::toc_frame(bool from_server, int type, int seq, std::string_view data) {
  static const char* const kTypes[] = {"?", "SIGNON", "DATA", "ERROR", "SIGNOFF", "KEEP_ALIVE"};
  if (log_.shows(2)) {
    if (type == 0) {
      log_.line(2, "toc -> FLAPON");
    } else {
      const char* type_name = type >= 1 && type <= 5 ? kTypes[type] : "?";
      std::string text = std::string(from_server ? "toc <- " : "toc -> ") + type_name + " " +
                         std::to_string(type) + " seq " + std::to_string(seq);
      if (type == 2 || (type == 1 && !from_server)) text += ": " + shown_cut(data);
      log_.line(2, text);
    }
  }
  if (!from_server) return;
  if (type == 4) signed_off_by_server_ = true;
  if (type != 2) return;
  if (data.substr(0, 8) == "SIGN_ON:") log_.line(1, "signed on to AIM as " + show(screen_name_));
  if (data.substr(0, 6) == "ERROR:") {
    const std::string code(data.substr(6, 3));
    log_.line(1, "the TOC server sent ERROR:" + show(code));
    if (code.size() == 3 && code >= "980") refused_with_ = "ERROR:" + code;
  }
}

void SessionLog::signing_on(std::string_view screen_name) {
  screen_name_ = screen_name;
  log_.line(1, "signing on as " + show(screen_name_));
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
    return;
  }
  const auto found = clients_.find(id);
  if (found == clients_.end()) return;
  IrcClient& client = found->second;
  client.ended = true;
  if (client.accepting) return;  // a refusal, told once the accept handler is done
  const std::string why = how == Ending::by_peer  ? "the client closed the connection"
                          : how == Ending::failed ? socket_error_text(code)
                                                  : "closed by the gateway";
  log_.line(1, "IRC client from " + show(client.peer) + " disconnected: " + why);
  clients_.erase(found);
}

}  // namespace host
