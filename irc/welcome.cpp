#include "irc/welcome.h"

#include <string>
#include <vector>

#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "irc/replies.h"
#include "irc/rooms.h"
#include "toc/buddies.h"
#include "toc/toc_state.h"

void send_welcome(irc_state& irc, const toc_state& toc) {
  const std::string end = irc_reply::end_of(irc.channel_name);
  send_line(irc, irc_lines::client_join(irc));
  send_numeric(irc, irc_reply::kNamesReply, irc.irc_nick, irc_reply::names(irc));
  send_numeric(irc, irc_reply::kEndOfNames, irc.irc_nick, end);
  send_numeric(irc, irc_reply::kEndOfBanList, irc.irc_nick, end);
  send_numeric(irc, irc_reply::kEndOfWho, irc.irc_nick, end);
  send_notice(irc, "Welcome to your \"Contact list\".");
  send_notice(irc, std::string("Your buddies will \"join\" this channel when they log into ") +
                       "AIM and will \"part\" when they sign off.");
  if (toc.signed_on) {
    set_status_topic(irc, irc_lines::connected_status(toc.aim_name));
  } else {
    set_status_topic(irc, irc_lines::kNotConnectedStatus);
    send_notice(irc, "Please type: \"CONNECT <aimusername> <aimpassword>\" to log into AIM.");
  }
  send_notice(irc, "Type \"HELP\" for a listing of commands.");
  for (const auto& buddy : online_buddies(toc)) {
    send_buddy_join(irc, buddy.screen_name);
    if (!buddy.away) continue;
    send_line(irc, irc_lines::buddy_away(irc, buddy.screen_name));
    send_buddy_away_notify(irc, buddy.screen_name, true);
  }
  irc_rooms::show_open_rooms(irc, toc);
  replay_playback(irc);
}
