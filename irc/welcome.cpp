#include "irc/welcome.h"

#include <string>
#include <vector>

#include "gateway/gateway.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "irc/replies.h"
#include "toc/buddies.h"

namespace {

struct present_buddy {
  std::string screen_name;
  bool away;
};

// Who is online, read before anything is sent, so no reference into the table is held while
// lines go out.
std::vector<present_buddy> online_buddies(const TGateway& gw) {
  std::vector<present_buddy> out;
  for (const auto& buddy : gw.buddies)
    if (buddy_online(buddy)) out.push_back({buddy.screen_name, class_is_away(buddy.user_class)});
  return out;
}

}  // namespace

void send_welcome(TGateway& gw) {
  const std::string end = gw.channel_name + " :End";
  send_line(gw, irc_lines::client_join(gw));
  send_numeric(gw, irc_reply::kNamesReply, gw.irc_nick,
               "@ " + gw.channel_name + " :@" + gw.irc_nick + " @" + gw.gateway_nick);
  send_numeric(gw, irc_reply::kEndOfNames, gw.irc_nick, end);
  send_numeric(gw, irc_reply::kEndOfBanList, gw.irc_nick, end);
  send_numeric(gw, irc_reply::kEndOfWho, gw.irc_nick, end);
  send_notice(gw, "Welcome to your \"Contact list\".");
  send_notice(gw, std::string("Your buddies will \"join\" this channel when they log into ") +
                      "AIM and will \"part\" when they sign off.");
  if (gw.signed_on) {
    set_status_topic(gw, "Connected to AIM as " + gw.aim_name);
  } else {
    set_status_topic(gw, "Not connected to AIM");
    send_notice(gw, "Please type: \"CONNECT <aimusername> <aimpassword>\" to log into AIM.");
  }
  send_notice(gw, "Type \"HELP\" for a listing of commands.");
  for (const auto& buddy : online_buddies(gw)) {
    send_buddy_join(gw, buddy.screen_name);
    if (buddy.away) send_line(gw, irc_lines::buddy_away(gw, buddy.screen_name));
  }
  replay_playback(gw);
}
