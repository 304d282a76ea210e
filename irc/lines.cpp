#include "irc/lines.h"

#include "irc/irc_state.h"
#include "text/bytes.h"
#include "toc/commands.h"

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

// Letters, digits, the specials []\`_^{|} and "-": what an IRC nick may hold.
bool nick_byte(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("[]\\`_^{|}-").find(c) != std::string_view::npos;
}

// ":nick-AIM!nick@host"
std::string buddy_prefix(std::string_view screen_name) {
  const std::string nick = buddy_nick(screen_name);
  return cat({":", nick, kBuddySuffix, "!", nick, "@", kBuddyHost});
}

std::string buddy_action(const irc_state& irc, std::string_view name, std::string_view action) {
  return cat({buddy_prefix(name), " PRIVMSG ", irc.channel_name, " :\x01" "ACTION ", action, "\x01"});
}

}  // namespace

std::string buddy_nick(std::string_view screen_name) {
  std::string nick;
  nick.reserve(screen_name.size());
  for (char c : screen_name)
    if (nick_byte(c)) nick.push_back(c);
  return nick;
}

std::string connected_status(std::string_view aim_name) {
  return cat({"Connected to AIM as ", aim_name});
}

std::string message_too_long(std::size_t characters) {
  return "Not sent: a message of " + std::to_string(characters) + " characters would take more than " +
         std::to_string(kMaxMessagePieces) + " instant messages.";
}

std::string away_too_long(std::size_t length) {
  return "Away not set: an away message of " + std::to_string(length) +
         " characters is longer than the TOC server takes.";
}

std::string gateway_notice(const irc_state& irc, std::string_view text) {
  return cat({":", irc.gateway_nick, "!", irc.gateway_nick, "@localhost PRIVMSG ", irc.channel_name,
              " :", text});
}

std::string status_topic(const irc_state& irc, std::string_view text) {
  return cat({":", irc.gateway_nick, " TOPIC ", irc.channel_name, " :", text});
}

std::string connecting_status(std::string_view host, int port) {
  return cat({"Connecting to ", host, " on port ", std::to_string(port), "..."});
}

std::string connecting_topic(const irc_state& irc, std::string_view host, int port) {
  return status_topic(irc, connecting_status(host, port));
}

std::string numeric(const irc_state& irc, std::string_view code, std::string_view nick,
                    std::string_view text) {
  return cat({":", irc.gateway_nick, " ", code, " ", nick, " ", text});
}

std::string client_join(const irc_state& irc) {
  return cat({":", irc.irc_nick, "!user@localhost JOIN ", irc.channel_name});
}

std::string client_part(const irc_state& irc) {
  return cat({":", irc.irc_nick, "!user@localhost PART ", irc.channel_name});
}

std::string buddy_join(const irc_state& irc, std::string_view screen_name) {
  return cat({buddy_prefix(screen_name), " JOIN ", irc.channel_name});
}

std::string buddy_part(const irc_state& irc, std::string_view screen_name) {
  return cat({buddy_prefix(screen_name), " PART ", irc.channel_name});
}

std::string buddy_away(const irc_state& irc, std::string_view screen_name) {
  return buddy_action(irc, screen_name, "is away.");
}

std::string buddy_back(const irc_state& irc, std::string_view screen_name) {
  return buddy_action(irc, screen_name, "is back.");
}

std::string buddy_message(const irc_state& irc, std::string_view screen_name, std::string_view text) {
  return cat({buddy_prefix(screen_name), " PRIVMSG ", irc.irc_nick, " :", text});
}

std::string buddy_not_available(const irc_state& irc, std::string_view screen_name) {
  return buddy_message(irc, screen_name,
                       cat({irc.gateway_nick, ": User not currently available (user offline?)"}));
}

std::string buddy_query_notice(const irc_state& irc, std::string_view screen_name,
                               std::string_view text) {
  return cat({buddy_prefix(screen_name), " NOTICE ", irc.irc_nick, " :", irc.gateway_nick, ": ", text});
}

std::string pong(const irc_state& irc, std::string_view token) {
  return cat({":", irc.gateway_nick, " PONG ", irc.gateway_nick, " :", token});
}

std::string buddy_away_notify(std::string_view screen_name, bool away) {
  return cat({buddy_prefix(screen_name), away ? " AWAY :away" : " AWAY"});
}

std::string cap_reply(const irc_state& irc, std::string_view subcommand, std::string_view text) {
  return cat({":", irc.gateway_nick, " CAP * ", subcommand, " :", text});
}

std::optional<std::string> buddy_of_nick(std::string_view nick) {
  const auto suffix = static_cast<long>(kBuddySuffix.size());
  if (nick.size() <= kBuddySuffix.size() ||
      !text::equal_nocase(text::copy_from(nick, static_cast<long>(nick.size()) - suffix + 1), kBuddySuffix))
    return std::nullopt;
  return text::drop_last(nick, suffix);
}

}  // namespace irc_lines
