#include "irc/queries.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include <vector>

#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "irc/replies.h"
#include "text/bytes.h"
#include "toc/buddies.h"
#include "toc/commands.h"
#include "toc/toc_state.h"

namespace {

constexpr std::string_view kSuffix = irc_lines::kBuddySuffix;
constexpr long kSuffixLength = static_cast<long>(kSuffix.size());

// The server's idle minutes as seconds. The table holds the server's number; anything else
// (which a well-behaved server never sends) counts as 0 rather than failing the reply.
std::string idle_seconds(std::string_view idle_minutes) {
  std::int64_t minutes = 0;
  const auto* first = idle_minutes.data();
  const auto* last = first + idle_minutes.size();
  if (auto [end, ec] = std::from_chars(first, last, minutes); ec != std::errc() || end != last)
    minutes = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 60;
  if (minutes > kMax) minutes = kMax;
  if (minutes < -kMax) minutes = -kMax;
  return std::to_string(minutes * 60);
}

// The nick of the online buddy of that name, suffix included; empty when none is online.
std::string online_buddy_nick(const toc_state& toc, std::string_view name) {
  const int index = find_buddy(toc, name);
  if (index < 0) return {};
  const auto& buddy = toc.buddies[static_cast<std::size_t>(index)];
  if (!buddy_online(buddy)) return {};
  return irc_reply::buddy_nick_of(buddy.screen_name);
}

}  // namespace

void query_whois(irc_state& irc, toc_state& toc, const std::string& line) {
  std::string request = line;
  if (text::pos(kSuffix, text::upper_ascii(request)) == 0) request += kSuffix;
  // Less "WHOIS " in front and the suffix behind.
  std::string name = text::drop_last(text::drop_first(request, 6), kSuffixLength);
  // Some clients name the nick twice: the first word, less its suffix.
  if (const long space = text::pos(" ", name); space > 0)
    name = text::drop_last(text::left(name, space - 1), kSuffixLength);

  const int index = find_buddy(toc, name);
  if (index < 0 || !buddy_online(toc.buddies[static_cast<std::size_t>(index)])) {
    if (!irc.cap_client) {
      send_numeric(irc, irc_reply::kNoSuchNick, irc.irc_nick, irc_reply::no_such_nick(name));
      return;
    }
    // Today's clients file the replies under the nick they asked about, and wait for the 318.
    std::string asked = text::drop_first(line, 6);
    if (const long space = text::pos(" ", asked); space > 0) asked = text::left(asked, space - 1);
    send_numeric(irc, irc_reply::kNoSuchNick, irc.irc_nick, irc_reply::no_such_target(asked));
    send_numeric(irc, irc_reply::kEndOfWhois, irc.irc_nick, irc_reply::end_of_whois(asked));
    return;
  }
  // Copied out: the replies below name the buddy by its nick, the rest as the server sent it.
  const buddy_rec buddy = toc.buddies[static_cast<std::size_t>(index)];
  name = irc_lines::buddy_nick(buddy.screen_name);
  const std::string kind =
      (!buddy.user_class.empty() && buddy.user_class[0] == ' ') ? "INTERNET" : "AOL";
  const std::string state = buddy.is_away ? "away" : "here";
  // A client that negotiated is one of today's, which files the replies under the nick it
  // asked about; the host's own component gets the bare name it always got.
  const std::string shown = irc.cap_client ? name + std::string(kSuffix) : name;
  send_numeric(irc, irc_reply::kWhoisUser, irc.irc_nick, irc_reply::whois_user(name));
  send_numeric(irc, irc_reply::kWhoisServer, irc.irc_nick,
               irc_reply::whois_server(irc, shown, kind, state));
  if (irc.cap_client)
    send_numeric(irc, irc_reply::kWhoisSpecial, irc.irc_nick,
                 irc_reply::whois_warning(shown, buddy.warning_level));
  send_numeric(irc, irc_reply::kWhoisIdle, irc.irc_nick,
               irc_reply::whois_idle(shown, idle_seconds(buddy.idle_minutes), buddy.signon_time));
  send_numeric(irc, irc_reply::kEndOfWhois, irc.irc_nick, irc_reply::end_of(shown));
}

void query_ison(irc_state& irc, toc_state& toc, const std::string& line) {
  std::vector<std::string> online;
  if (toc.signed_on) {
    // Less "ISON ", one space behind, then word by word; each word loses its last four
    // characters (the suffix, cut by count). Walked with a position, so a long request costs
    // its length once.
    const std::string rest = text::drop_first(line, 5) + " ";
    long from = 1;
    for (long space = text::pos(" ", rest, from); space > 0; space = text::pos(" ", rest, from)) {
      const std::string name = text::drop_last(text::copy(rest, from, space - from), kSuffixLength);
      from = space + 1;
      if (std::string nick = online_buddy_nick(toc, name); !nick.empty())
        online.push_back(std::move(nick));
    }
  }
  send_numeric(irc, irc_reply::kIsOn, irc.irc_nick, irc_reply::is_on(irc, online));
}

void query_away(irc_state& irc, toc_state& toc, const std::string& line) {
  // Six characters or fewer ("AWAY", "AWAY :"): back.
  if (line.size() <= 6) {
    send_numeric(irc, irc_reply::kUnaway, irc.irc_nick, irc_reply::unaway(irc));
    clear_away_message(toc);
    return;
  }
  // Less "AWAY :", counted, not looked at.
  const std::string away = text::drop_first(line, 6);
  if (!set_away_message(toc, away)) {
    send_notice(irc, irc_lines::away_too_long(typed_characters(toc, away)));
    return;
  }
  send_numeric(irc, irc_reply::kNowAway, irc.irc_nick, irc_reply::now_away());
}

void query_ping(irc_state& irc, const std::string& line) {
  // Everything after the first space, a leading colon included.
  const long space = text::pos(" ", line);
  const std::string token = space > 0 ? text::copy_from(line, space + 1) : std::string();
  send_line(irc, irc_lines::pong(irc, token));
}
