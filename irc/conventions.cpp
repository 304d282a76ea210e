#include "irc/conventions.h"

#include <string>
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "irc/dispatcher.h"
#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/message.h"
#include "irc/output.h"
#include "irc/replies.h"
#include "irc/rooms.h"
#include "platform/platform.h"
#include "text/bytes.h"
#include "toc/buddies.h"
#include "toc/toc_state.h"

namespace {

// The command word and its parameters, as the message reader gives them.
struct parsed_line {
  std::string command;  // upper case
  std::string word;     // as typed
  std::vector<std::string> params;
};

parsed_line parse(std::string_view line) {
  irc_message message = read_irc_message(line);
  parsed_line out;
  out.word = std::move(message.command);
  out.command = text::upper_ascii(out.word);
  out.params = std::move(message.params);
  return out;
}

bool is_channel(const irc_state& irc, std::string_view name) {
  return text::equal_nocase(name, irc.channel_name);
}

// Whether a comma-separated list of targets names the contact-list channel.
bool lists_channel(const irc_state& irc, std::string_view targets) {
  for (std::size_t from = 0;;) {
    const std::size_t comma = targets.find(',', from);
    if (is_channel(irc, targets.substr(
                            from, comma == std::string_view::npos ? targets.npos : comma - from)))
      return true;
    if (comma == std::string_view::npos) return false;
    from = comma + 1;
  }
}

void numeric(irc_state& irc, std::string_view code, std::string_view text) {
  send_numeric(irc, code, irc.irc_nick, text);
}

// A 353 line holds this many bytes of nicks at most before the next one starts, which keeps
// it well inside the 512 bytes of an IRC line with the prefix in front.
constexpr std::size_t kNamesPerLine = 400;

// Each name of a comma-separated list of targets, in order.
template <class Each>
void each_target(std::string_view targets, Each each) {
  for (std::size_t from = 0;;) {
    const std::size_t comma = targets.find(',', from);
    each(targets.substr(from, comma == std::string_view::npos ? targets.npos : comma - from));
    if (comma == std::string_view::npos) return;
    from = comma + 1;
  }
}

void answer_names(irc_state& irc, const toc_state& toc, const parsed_line& p) {
  if (!p.params.empty()) {
    bool rooms = false;
    each_target(p.params[0], [&](std::string_view target) {
      rooms = irc_rooms::answer_names(irc, toc, target) || rooms;
    });
    if (!lists_channel(irc, p.params[0])) {
      if (!rooms) numeric(irc, irc_reply::kEndOfNames, irc_reply::end_of(p.params[0]));
      return;
    }
  }
  send_names(irc, toc);
}

void answer_who(irc_state& irc, const toc_state& toc, const parsed_line& p) {
  const std::string mask = p.params.empty() ? std::string("*") : p.params[0];
  if (irc_rooms::answer_who(irc, toc, mask)) return;
  if (is_channel(irc, mask))
    for (const auto& buddy : online_buddies(toc))
      numeric(irc, irc_reply::kWhoReply, irc_reply::who_buddy(irc, buddy.screen_name, buddy.away));
  numeric(irc, irc_reply::kEndOfWho, irc_reply::end_of(mask));
}

// Returns false for a target it does not know, which is then an unknown command.
bool answer_mode(irc_state& irc, const toc_state& toc, const parsed_line& p) {
  if (p.params.empty()) return false;
  if (irc_rooms::answer_mode(irc, toc, p.params[0], p.params.size() - 1,
                             p.params.size() > 1 ? std::string_view(p.params[1]) : ""))
    return true;
  if (text::equal_nocase(p.params[0], irc.irc_nick)) {
    numeric(irc, irc_reply::kUserModeIs, irc_reply::user_modes());
    return true;
  }
  if (!is_channel(irc, p.params[0])) return false;
  if (p.params.size() == 1)
    numeric(irc, irc_reply::kChannelModeIs, irc_reply::channel_modes(irc));
  else if (p.params.size() == 2 && (p.params[1] == "b" || p.params[1] == "+b"))
    numeric(irc, irc_reply::kEndOfBanList, irc_reply::end_of(irc.channel_name));
  else
    numeric(irc, irc_reply::kNotChannelOperator, irc_reply::not_channel_operator(irc));
  return true;
}

bool answer_topic(irc_state& irc, const toc_state& toc, const parsed_line& p) {
  if (!p.params.empty() && irc_rooms::answer_topic(irc, toc, p.params[0], p.params.size() > 1))
    return true;
  if (p.params.empty() || !is_channel(irc, p.params[0])) return false;
  if (p.params.size() > 1)
    numeric(irc, irc_reply::kNotChannelOperator, irc_reply::not_channel_operator(irc));
  else if (irc.irc_topic.empty())
    numeric(irc, irc_reply::kNoTopic, irc_reply::no_topic(irc));
  else
    numeric(irc, irc_reply::kTopic, irc_reply::topic(irc, irc.irc_topic));
  return true;
}

void answer_list(irc_state& irc, const toc_state& toc, const parsed_line& p) {
  if (p.params.empty() || lists_channel(irc, p.params[0])) {
    // The client and the gateway are members too.
    const auto online = std::count_if(toc.buddies.begin(), toc.buddies.end(), buddy_online);
    const std::size_t members = static_cast<std::size_t>(online) + 2;
    numeric(irc, irc_reply::kList, irc_reply::list_entry(irc, members, irc.irc_topic));
  }
  if (p.params.empty()) {
    irc_rooms::list_rooms(irc, toc);
  } else {
    each_target(p.params[0], [&](std::string_view target) {
      if (irc_rooms::room_of(toc, target)) irc_rooms::list_room(irc, toc, target);
    });
  }
  numeric(irc, irc_reply::kListEnd, irc_reply::list_end());
}

// At most five nicks, as servers take them; a nick nobody has is left out.
void answer_userhost(irc_state& irc, const toc_state& toc, const parsed_line& p) {
  constexpr std::size_t kMostNicks = 5;
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < p.params.size() && i < kMostNicks; ++i) {
    const std::string& nick = p.params[i];
    if (text::equal_nocase(nick, irc.irc_nick)) {
      entries.push_back(irc_reply::user_host_entry(nick, false, "user", "localhost"));
    } else if (text::equal_nocase(nick, irc.gateway_nick)) {
      entries.push_back(irc_reply::user_host_entry(nick, false, irc.gateway_nick, "localhost"));
    } else if (const std::optional<std::string> name = irc_lines::buddy_of_nick(nick)) {
      const int index = find_buddy(toc, *name);
      if (index < 0) continue;
      const buddy_rec& buddy = toc.buddies[static_cast<std::size_t>(index)];
      if (!buddy_online(buddy)) continue;
      entries.push_back(irc_reply::user_host_entry(nick, class_is_away(buddy.user_class),
                                                   irc_lines::buddy_nick(buddy.screen_name),
                                                   irc_lines::kBuddyHost));
    }
  }
  numeric(irc, irc_reply::kUserHost, irc_reply::user_host(entries));
}

// Lines a client sends of its own accord, which a server takes without a word.
bool sent_unasked(const irc_state& irc, const parsed_line& p) {
  // A JOIN of nothing is what some clients send on connecting, before any channel is known.
  if (p.command == "JOIN")
    return p.params.empty() || p.params[0].empty() || lists_channel(irc, p.params[0]);
  // The channel text that is no command, the second NICK (the nick is fixed for the
  // connection) and a QUIT without its colon are ignored as they always were.
  // A TAGMSG carries only tags (a typing notice, say), which have nobody to reach.
  for (std::string_view word :
       {"PONG", "USER", "NOTICE", "PRIVMSG", "NICK", "QUIT", "CAP", "TAGMSG"})
    if (p.command == word) return true;
  return false;
}

// The longest command word repeated in a 421.
constexpr long kLongestCommandShown = 64;

}  // namespace

void answer_convention(irc_state& irc, toc_state& toc, const std::string& line) {
  // Before registration a client has no nick to be answered under.
  if (irc.irc_nick.empty()) return;
  const parsed_line p = parse(line);
  if (p.command.empty()) return;
  // A JOIN of nothing, or of "0" (leave everything), is no room; that is taken as unasked.
  if (p.command == "JOIN" && !p.params.empty() && !p.params[0].empty() && p.params[0] != "0")
    return irc_rooms::join_channels(irc, toc, p.params[0]);
  if (p.command == "INVITE" && p.params.size() >= 2)
    return irc_rooms::invite(irc, toc, p.params[0], p.params[1]);
  if (p.command == "NAMES") return answer_names(irc, toc, p);
  if (p.command == "WHO") return answer_who(irc, toc, p);
  if (p.command == "MODE" && answer_mode(irc, toc, p)) return;
  if (p.command == "TOPIC" && answer_topic(irc, toc, p)) return;
  if (p.command == "LIST") return answer_list(irc, toc, p);
  if (p.command == "USERHOST") return answer_userhost(irc, toc, p);
  if (p.command == "MOTD") return send_motd(irc);
  if (p.command == "LUSERS")
    return numeric(irc, irc_reply::kEndOfMotd, irc_reply::end_of_motd(irc));
  if (sent_unasked(irc, p)) return;
  // A client that never negotiated (the host's own component) expects no answer to a line
  // it did not expect one to before.
  if (!irc.cap_client) return;
  numeric(irc, irc_reply::kUnknownCommand,
          irc_reply::unknown_command(text::left(p.word, kLongestCommandShown)));
}

void send_names(irc_state& irc, const toc_state& toc) {
  std::string nicks;
  bool first_line = true;
  for (const auto& buddy : online_buddies(toc)) {
    const std::string nick = irc_reply::buddy_nick_of(buddy.screen_name);
    if (!nicks.empty() && nicks.size() + 1 + nick.size() > kNamesPerLine) {
      numeric(irc, irc_reply::kNamesReply, irc_reply::names_with(irc, nicks));
      first_line = false;
      nicks.clear();
    }
    if (!nicks.empty()) nicks += ' ';
    nicks += nick;
  }
  if (first_line || !nicks.empty())
    numeric(irc, irc_reply::kNamesReply, irc_reply::names_with(irc, nicks));
  numeric(irc, irc_reply::kEndOfNames, irc_reply::end_of(irc.channel_name));
}

void send_motd(irc_state& irc) {
  if (irc.cap_client) {
    numeric(irc, irc_reply::kMotdStart, irc_reply::motd_start(irc));
    for (const std::string& line : irc_reply::motd(irc)) numeric(irc, irc_reply::kMotd, line);
  }
  numeric(irc, irc_reply::kEndOfMotd, irc_reply::end_of_motd(irc));
}
