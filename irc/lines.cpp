#include "irc/lines.h"

#include "gateway/gateway.h"

namespace irc_lines {
namespace {

std::string cat(std::initializer_list<std::string_view> pieces) {
  std::size_t n = 0;
  for (auto p : pieces) n += p.size();
  std::string out;
  out.reserve(n);
  for (auto p : pieces) out.append(p);
  return out;
}

// ":name-AIM!name@host"
std::string buddy_prefix(std::string_view name) {
  return cat({":", name, "-AIM!", name, "@", kBuddyHost});
}

std::string buddy_action(const TGateway& gw, std::string_view name, std::string_view action) {
  return cat({buddy_prefix(name), " PRIVMSG ", gw.channel_name, " :\x01" "ACTION ", action, "\x01"});
}

}  // namespace

std::string gateway_notice(const TGateway& gw, std::string_view text) {
  return cat({":", gw.gateway_nick, "!", gw.gateway_nick, "@localhost PRIVMSG ", gw.channel_name,
              " :", text});
}

std::string status_topic(const TGateway& gw, std::string_view text) {
  return cat({":", gw.gateway_nick, " TOPIC ", gw.channel_name, " :", text});
}

std::string connecting_topic(const TGateway& gw, std::string_view host, int port) {
  return cat({":", gw.gateway_nick, " TOPIC ", gw.channel_name, " :Connecting to ", host,
              " on port ", std::to_string(port), "..."});
}

std::string numeric(const TGateway& gw, std::string_view code, std::string_view nick,
                    std::string_view text) {
  return cat({":", gw.gateway_nick, " ", code, " ", nick, " ", text});
}

std::string client_join(const TGateway& gw) {
  return cat({":", gw.irc_nick, "!user@localhost JOIN ", gw.channel_name});
}

std::string client_part(const TGateway& gw) {
  return cat({":", gw.irc_nick, "!user@localhost PART ", gw.channel_name});
}

std::string buddy_join(const TGateway& gw, std::string_view screen_name) {
  return cat({buddy_prefix(screen_name), " JOIN ", gw.channel_name});
}

std::string buddy_part(const TGateway& gw, std::string_view screen_name) {
  return cat({buddy_prefix(screen_name), " PART ", gw.channel_name});
}

std::string buddy_away(const TGateway& gw, std::string_view screen_name) {
  return buddy_action(gw, screen_name, "is away.");
}

std::string buddy_back(const TGateway& gw, std::string_view screen_name) {
  return buddy_action(gw, screen_name, "is back.");
}

std::string buddy_message(const TGateway& gw, std::string_view screen_name, std::string_view text) {
  return cat({buddy_prefix(screen_name), " PRIVMSG ", gw.irc_nick, " :", text});
}

std::string buddy_not_available(const TGateway& gw, std::string_view screen_name) {
  return buddy_message(gw, screen_name,
                       cat({gw.gateway_nick, ": User not currently available (user offline?)"}));
}

std::string pong(const TGateway& gw, std::string_view token) {
  return cat({":", gw.gateway_nick, " PONG ", gw.gateway_nick, " :", token});
}

std::string cap_reply(const TGateway& gw, std::string_view subcommand, std::string_view text) {
  return cat({":", gw.gateway_nick, " CAP * ", subcommand, " :", text});
}

}  // namespace irc_lines
