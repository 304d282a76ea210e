#include "irc/queries.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "gateway/gateway.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "irc/replies.h"
#include "text/bytes.h"
#include "toc/buddies.h"
#include "toc/encoding.h"
#include "toc/flap.h"

namespace {

constexpr std::string_view kSuffix = "-AIM";
constexpr long kSuffixLength = 4;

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

bool online_buddy_named(const TGateway& gw, std::string_view name) {
  const int index = find_buddy(gw, name);
  return index >= 0 && buddy_online(gw.buddies[static_cast<std::size_t>(index)]);
}

}  // namespace

void query_whois(TGateway& gw, const std::string& line) {
  std::string request = line;
  if (text::pos(kSuffix, text::upper_ascii(request)) == 0) request += kSuffix;
  // Less "WHOIS " in front and the suffix behind.
  std::string name = text::drop_last(text::drop_first(request, 6), kSuffixLength);
  // Some clients name the nick twice: the first word, less its suffix.
  if (const long space = text::pos(" ", name); space > 0)
    name = text::drop_last(text::left(name, space - 1), kSuffixLength);

  const int index = find_buddy(gw, name);
  if (index < 0 || !buddy_online(gw.buddies[static_cast<std::size_t>(index)])) {
    send_numeric(gw, irc_reply::kNoSuchNick, gw.irc_nick,
                 name + "-AIM :No such nick/channel");
    return;
  }
  // Copied out: the replies below carry the name as typed, the rest as the server sent it.
  const buddy_rec buddy = gw.buddies[static_cast<std::size_t>(index)];
  const std::string kind = (!buddy.user_class.empty() && buddy.user_class[0] == ' ')
                               ? "INTERNET" : "AOL";
  const std::string state = buddy.is_away ? "away" : "here";
  send_numeric(gw, irc_reply::kWhoisUser, gw.irc_nick,
               name + "-AIM " + name + " " + std::string(irc_lines::kBuddyHost) +
                   " * :AIM Buddy");
  send_numeric(gw, irc_reply::kWhoisServer, gw.irc_nick,
               name + " " + gw.gateway_nick + " :Connected via: " + kind +
                   ", and is currently " + state);
  send_numeric(gw, irc_reply::kWhoisIdle, gw.irc_nick,
               name + " " + idle_seconds(buddy.idle_minutes) + " " + buddy.signon_time +
                   " :seconds idle, signon time");
  send_numeric(gw, irc_reply::kEndOfWhois, gw.irc_nick, name + " :End");
}

void query_ison(TGateway& gw, const std::string& line) {
  std::string reply = ":";
  if (gw.signed_on) {
    // Less "ISON ", one space behind, then word by word; each word loses its last four
    // characters (the suffix, cut by count). Walked with a position, so a long request costs
    // its length once.
    const std::string rest = text::drop_first(line, 5) + " ";
    long from = 1;
    for (long space = text::pos(" ", rest, from); space > 0; space = text::pos(" ", rest, from)) {
      const std::string name =
          text::drop_last(text::copy(rest, from, space - from), kSuffixLength);
      from = space + 1;
      if (online_buddy_named(gw, name)) reply += " " + name + std::string(kSuffix);
    }
  }
  send_numeric(gw, irc_reply::kIsOn, gw.irc_nick, reply);
}

void query_away(TGateway& gw, const std::string& line) {
  // Six characters or fewer ("AWAY", "AWAY :"): back.
  if (line.size() <= 6) {
    gw.away_message.clear();
    send_numeric(gw, irc_reply::kUnaway, gw.irc_nick, ":You have no longer marked as being away");
    toc_send_command(gw, "toc_set_away");
    return;
  }
  // Less "AWAY :", counted, not looked at.
  gw.away_message = toc_quote(text::drop_first(line, 6));
  send_numeric(gw, irc_reply::kNowAway, gw.irc_nick, ":You have been marked as being away");
  toc_send_command(gw, "toc_set_away " + gw.away_message);
}

void query_ping(TGateway& gw, const std::string& line) {
  // Everything after the first space, a leading colon included.
  const long space = text::pos(" ", line);
  const std::string token = space > 0 ? text::copy_from(line, space + 1) : std::string();
  send_line(gw, irc_lines::pong(gw, token));
}
