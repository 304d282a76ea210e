#include "irc/lines.h"

#include <cstdio>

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
  return cat({buddy_prefix(name), " PRIVMSG ", irc.channel_name,
              " :\x01"
              "ACTION ",
              action, "\x01"});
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
  return "Not sent: a message of " + std::to_string(characters) +
         " characters would take more than " + std::to_string(kMaxMessagePieces) +
         " instant messages.";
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

std::string already_signed_on(std::string_view aim_name) {
  return cat(
      {"Already signed on to AIM as ", aim_name, "; type DISCONNECT first to sign on as another."});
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

std::string buddy_message(const irc_state& irc, std::string_view screen_name,
                          std::string_view text) {
  return cat({buddy_prefix(screen_name), " PRIVMSG ", irc.irc_nick, " :", text});
}

std::string buddy_not_available(const irc_state& irc, std::string_view screen_name) {
  return buddy_message(irc, screen_name,
                       cat({irc.gateway_nick, ": User not currently available (user offline?)"}));
}

std::string buddy_query_notice(const irc_state& irc, std::string_view screen_name,
                               std::string_view text) {
  return cat(
      {buddy_prefix(screen_name), " NOTICE ", irc.irc_nick, " :", irc.gateway_nick, ": ", text});
}

std::string pong(const irc_state& irc, std::string_view token) {
  return cat({":", irc.gateway_nick, " PONG ", irc.gateway_nick, " :", token});
}

std::string buddy_away_notify(std::string_view screen_name, bool away) {
  return cat({buddy_prefix(screen_name), away ? " AWAY :away" : " AWAY"});
}

std::string cap_reply(const irc_state& irc, std::string_view subcommand, std::string_view text) {
  const std::string_view nick = irc.irc_nick.empty() || irc.welcome_held
                                    ? std::string_view("*")
                                    : std::string_view(irc.irc_nick);
  return cat({":", irc.gateway_nick, " CAP ", nick, " ", subcommand, " :", text});
}

std::string utc_timestamp(std::int64_t utc_ms) {
  std::int64_t days = utc_ms / 86400000;
  std::int64_t ms = utc_ms % 86400000;
  if (ms < 0) {
    ms += 86400000;
    --days;
  }
  // Days since 1970-01-01 to a civil date (proleptic Gregorian), eras of 400 years.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char out[96];
  std::snprintf(out, sizeof out, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return out;
}

std::string time_tag(std::int64_t utc_ms) { return cat({"@time=", utc_timestamp(utc_ms), " "}); }

std::string buddy_notice(const irc_state& irc, std::string_view screen_name,
                         std::string_view text) {
  return cat({buddy_prefix(screen_name), " NOTICE ", irc.irc_nick, " :", text});
}

std::string playback_begins(const irc_state& irc) {
  // The host's own component has always read it without its apostrophe.
  return irc.cap_client ? "Welcome back, here's what happened while you were disconnected:"
                        : "Welcome back, heres what happened while you were disconnected:";
}

std::string client_join_channel(const irc_state& irc, std::string_view channel) {
  return cat({":", irc.irc_nick, "!user@localhost JOIN ", channel});
}

std::string client_part_channel(const irc_state& irc, std::string_view channel,
                                std::string_view reason) {
  return cat({":", irc.irc_nick, "!user@localhost PART ", channel, " :", reason});
}

std::string member_join(std::string_view screen_name, std::string_view channel) {
  return cat({buddy_prefix(screen_name), " JOIN ", channel});
}

std::string member_part(std::string_view screen_name, std::string_view channel) {
  return cat({buddy_prefix(screen_name), " PART ", channel});
}

std::string room_message(std::string_view screen_name, std::string_view channel,
                         std::string_view text) {
  return cat({buddy_prefix(screen_name), " PRIVMSG ", channel, " :", text});
}

std::string room_whisper(const irc_state& irc, std::string_view screen_name,
                         std::string_view channel, std::string_view text) {
  const std::string where = cat({"[whispered in ", channel, "]"});
  // An action keeps its CTCP shape, the note inside it.
  if (text.size() >= 2 && text.front() == '\x01' && text.back() == '\x01')
    return buddy_message(irc, screen_name,
                         cat({text.substr(0, text.size() - 1), " ", where, "\x01"}));
  return buddy_message(irc, screen_name, cat({where, " ", text}));
}

std::string room_invite(const irc_state& irc, std::string_view screen_name,
                        std::string_view channel) {
  return cat({buddy_prefix(screen_name), " INVITE ", irc.irc_nick, " :", channel});
}

std::string room_invitation(std::string_view sender, std::string_view room_name,
                            std::string_view channel, std::string_view text) {
  return cat({sender, " invites you to the chat room ", room_name, " (", channel, "): ", text,
              " -- type /join ", channel, " to go in."});
}

std::string room_closed(std::string_view room_name, std::string_view channel) {
  return cat(
      {"Left the chat room ", room_name, " (", channel, "): the connection to AIM has ended."});
}

std::string room_topic(std::string_view room_name, std::string_view exchange) {
  if (exchange.empty()) return cat({"AIM chat room ", room_name});
  return cat({"AIM chat room ", room_name, " on exchange ", exchange});
}

std::optional<std::string> buddy_of_nick(std::string_view nick) {
  const auto suffix = static_cast<long>(kBuddySuffix.size());
  if (nick.size() <= kBuddySuffix.size() ||
      !text::equal_nocase(text::copy_from(nick, static_cast<long>(nick.size()) - suffix + 1),
                          kBuddySuffix))
    return std::nullopt;
  return text::drop_last(nick, suffix);
}

std::string closing_link(std::string_view why) { return cat({"ERROR :Closing link: ", why}); }

}  // namespace irc_lines
