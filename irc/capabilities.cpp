#include "irc/capabilities.h"

#include <vector>
#include <string_view>

#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "irc/welcome.h"
#include "text/bytes.h"

namespace {

struct capability {
  std::string_view name;
  bool irc_state::*enabled;
};

// Offered in this order. None of them carries a value.
constexpr capability kOffered[] = {
    {"away-notify", &irc_state::irc_away_notify},
    {"server-time", &irc_state::irc_server_time},
    {"message-tags", &irc_state::irc_message_tags},
};

const capability* offered(std::string_view name) {
  for (const auto& cap : kOffered)
    if (cap.name == name) return &cap;
  return nullptr;
}

std::string offered_list() {
  std::string out;
  for (const auto& cap : kOffered) {
    if (!out.empty()) out += ' ';
    out += cap.name;
  }
  return out;
}

std::string enabled_list(const irc_state& irc) {
  std::string out;
  for (const auto& cap : kOffered) {
    if (!(irc.*cap.enabled)) continue;
    if (!out.empty()) out += ' ';
    out += cap.name;
  }
  return out;
}

// The words of a request: each is a capability, or one with "-" in front to take it off.
// Granted whole or not at all: every word must name a capability offered. Applied in order,
// so the last word about a capability decides.
bool grant(irc_state& irc, std::string_view wanted) {
  struct change {
    bool irc_state::*enabled;
    bool on;
  };
  std::vector<change> changes;
  for (std::size_t from = 0; from < wanted.size();) {
    std::size_t space = wanted.find(' ', from);
    if (space == std::string_view::npos) space = wanted.size();
    std::string_view word = wanted.substr(from, space - from);
    from = space + 1;
    if (word.empty()) continue;
    const bool off = word[0] == '-';
    if (off) word.remove_prefix(1);
    const capability* cap = offered(word);
    if (!cap) return false;
    changes.push_back({cap->enabled, !off});
  }
  if (changes.empty()) return false;
  for (const auto& c : changes) irc.*c.enabled = c.on;
  return true;
}

}  // namespace

void negotiate_capabilities(irc_state& irc, const toc_state& toc, const std::string& line) {
  const std::string rest = text::drop_first(line, 4);  // less "CAP "
  const long space = text::pos(" ", rest);
  const std::string subcommand = text::upper_ascii(space > 0 ? text::left(rest, space - 1) : rest);
  std::string argument = space > 0 ? text::copy_from(rest, space + 1) : std::string();
  if (!argument.empty() && argument[0] == ':') argument = text::drop_first(argument, 1);
  if (subcommand == "LS" || subcommand == "REQ") {
    irc.cap_client = true;
    // Before registration the client waits for its capabilities; after it, nothing waits.
    if (irc.irc_nick.empty() || irc.welcome_held) irc.cap_negotiating = true;
  }
  if (subcommand == "LS") {
    send_line(irc, irc_lines::cap_reply(irc, "LS", offered_list()));
  } else if (subcommand == "REQ") {
    send_line(irc, irc_lines::cap_reply(irc, grant(irc, argument) ? "ACK" : "NAK", argument));
  } else if (subcommand == "LIST") {
    send_line(irc, irc_lines::cap_reply(irc, "LIST", enabled_list(irc)));
  } else if (subcommand == "END") {
    irc.cap_negotiating = false;
    if (!irc.welcome_held) return;
    irc.welcome_held = false;
    send_registration(irc, toc);
  }
}
