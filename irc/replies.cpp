#include "irc/replies.h"

#include "irc/irc_state.h"
#include "irc/lines.h"
#include "text/scramble.h"

namespace irc_reply {

std::string welcome() { return ":Welcome to the TOC gateway to AIM"; }

std::string my_info(const irc_state& irc) {
  // Servers name their user modes and channel modes here; the host's component has always
  // read an empty field and the identity text instead.
  if (irc.cap_client) return irc.gateway_nick + " " + unscramble(irc.hidden_version) + " i bnt";
  return irc.gateway_nick + "  v" + unscramble(irc.hidden_version) + " " +
         unscramble(irc.hidden_server_info);
}

std::string your_host(const irc_state& irc) {
  return ":Your host is " + irc.gateway_nick + ", running version " +
         unscramble(irc.hidden_version);
}

std::string isupport() {
  // The user is no operator of the channel (TOPIC and MODE are refused); the gateway is.
  // Buddy names compare without regard to ASCII case only. A message goes to one nick.
  return "NETWORK=AIM CASEMAPPING=ascii CHANTYPES=# PREFIX=(o)@ CHANMODES=b,,,nt NICKLEN=32 "
         "CHANNELLEN=32 TARGMAX=NAMES:1,LIST:1,PRIVMSG:1,NOTICE:1,WHOIS:1,USERHOST:5 AWAYLEN=500 "
         ":are supported by this server";
}

std::string end_of_motd(const irc_state& irc) {
  return irc.cap_client ? ":End of /MOTD command." : ":END";
}

std::string motd_start(const irc_state& irc) {
  return ":- " + irc.gateway_nick + " Message of the Day -";
}

std::vector<std::string> motd(const irc_state& irc) {
  return {":- A gateway to AIM: your online buddies are the members of " + irc.channel_name + ".",
          ":- To sign on, type in " + irc.channel_name + ": CONNECT <screen name> <password>",
          ":- Type HELP there for the other commands; write to a buddy as <name>-AIM."};
}

std::string end_of_whois(std::string_view nick) {
  return std::string(nick) + " :End of /WHOIS list";
}

std::string end_of(std::string_view what) { return std::string(what) + " :End"; }

std::string names(const irc_state& irc) {
  // A CAP client is shown as what it is: no operator, since TOPIC and MODE are refused.
  return "@ " + irc.channel_name + (irc.cap_client ? " :" : " :@") + irc.irc_nick + " @" +
         irc.gateway_nick;
}

std::string is_on(const irc_state& irc, const std::vector<std::string>& nicks) {
  std::string reply = ":";
  for (const auto& nick : nicks) {
    // The host's component has always read a space before each nick.
    if (!irc.cap_client || reply.size() > 1) reply.append(" ");
    reply.append(nick);
  }
  return reply;
}

std::string unaway(const irc_state& irc) {
  return irc.cap_client ? ":You are no longer marked as being away"
                        : ":You have no longer marked as being away";
}

std::string now_away() { return ":You have been marked as being away"; }

std::string no_such_nick(std::string_view name) {
  return no_such_target(std::string(name) + std::string(irc_lines::kBuddySuffix));
}

std::string no_such_target(std::string_view nick) {
  return std::string(nick) + " :No such nick/channel";
}

std::string no_recipient() { return ":No recipient given (PRIVMSG)"; }

std::string whois_user(std::string_view name) {
  const std::string n(name);
  return n + std::string(irc_lines::kBuddySuffix) + " " + n + " " +
         std::string(irc_lines::kBuddyHost) + " * :AIM Buddy";
}

std::string whois_server(const irc_state& irc, std::string_view name, std::string_view kind,
                         std::string_view state) {
  return std::string(name) + " " + irc.gateway_nick + " :Connected via: " + std::string(kind) +
         ", and is currently " + std::string(state);
}

std::string whois_idle(std::string_view name, std::string_view idle_seconds,
                       std::string_view signon_time) {
  return std::string(name) + " " + std::string(idle_seconds) + " " + std::string(signon_time) +
         " :seconds idle, signon time";
}

std::string whois_warning(std::string_view name, std::string_view warning_level) {
  return std::string(name) + " :has a warning level of " + std::string(warning_level) + "%";
}

std::string names_with(const irc_state& irc, std::string_view buddies) {
  std::string reply = names(irc);
  if (!buddies.empty()) reply.append(" ").append(buddies);
  return reply;
}

std::string buddy_nick_of(std::string_view screen_name) {
  return irc_lines::buddy_nick(screen_name) + std::string(irc_lines::kBuddySuffix);
}

std::string who_buddy(const irc_state& irc, std::string_view screen_name, bool away) {
  return irc.channel_name + " " + irc_lines::buddy_nick(screen_name) + " " +
         std::string(irc_lines::kBuddyHost) + " " + irc.gateway_nick + " " +
         buddy_nick_of(screen_name) + (away ? " G" : " H") + " :0 AIM Buddy";
}

std::string channel_modes(const irc_state& irc) { return irc.channel_name + " +nt"; }

std::string user_modes() { return "+"; }

std::string topic(const irc_state& irc, std::string_view text) {
  return irc.channel_name + " :" + std::string(text);
}

std::string no_topic(const irc_state& irc) { return irc.channel_name + " :No topic is set"; }

std::string list_entry(const irc_state& irc, std::size_t members, std::string_view topic) {
  return irc.channel_name + " " + std::to_string(members) + " :" + std::string(topic);
}

std::string list_end() { return ":End of /LIST"; }

std::string not_channel_operator(const irc_state& irc) {
  return irc.channel_name + " :You're not channel operator";
}

std::string unknown_command(std::string_view command) {
  return std::string(command) + " :Unknown command";
}

std::string user_host(const std::vector<std::string>& entries) {
  std::string reply = ":";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) reply += ' ';
    reply += entries[i];
  }
  return reply;
}

std::string user_host_entry(std::string_view nick, bool away, std::string_view user,
                            std::string_view host) {
  return std::string(nick) + (away ? "=-" : "=+") + std::string(user) + "@" + std::string(host);
}

std::string password_mismatch() { return ":Password incorrect"; }

std::string room_names(std::string_view channel, std::string_view nicks) {
  return "= " + std::string(channel) + " :" + std::string(nicks);
}

std::string who_member(const irc_state& irc, std::string_view channel,
                       std::string_view screen_name) {
  return std::string(channel) + " " + irc_lines::buddy_nick(screen_name) + " " +
         std::string(irc_lines::kBuddyHost) + " " + irc.gateway_nick + " " +
         buddy_nick_of(screen_name) + " H :0 AIM Buddy";
}

std::string channel_topic(std::string_view channel, std::string_view text) {
  return std::string(channel) + " :" + std::string(text);
}

std::string channel_modes_of(std::string_view channel) { return std::string(channel) + " +nt"; }

std::string channel_list_entry(std::string_view channel, std::size_t members,
                               std::string_view topic) {
  return std::string(channel) + " " + std::to_string(members) + " :" + std::string(topic);
}

std::string inviting(std::string_view nick, std::string_view channel) {
  return std::string(nick) + " " + std::string(channel);
}

std::string about_channel(std::string_view channel, std::string_view text) {
  return std::string(channel) + " :" + std::string(text);
}

}  // namespace irc_reply
