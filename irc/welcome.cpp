#include "irc/welcome.h"

#include <string>
#include <vector>

#include "irc/conventions.h"
#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "irc/replies.h"
#include "irc/rooms.h"
#include "toc/buddies.h"
#include "toc/toc_state.h"

namespace {

void numeric(irc_state& irc, std::string_view code, std::string_view text) {
  send_numeric(irc, code, irc.irc_nick, text);
}

std::string status_text(const toc_state& toc) {
  return toc.signed_on ? irc_lines::connected_status(toc.aim_name)
                       : std::string(irc_lines::kNotConnectedStatus);
}

void send_intro_notices(irc_state& irc) {
  send_notice(irc, "Welcome to your \"Contact list\".");
  send_notice(irc, std::string("Your buddies will \"join\" this channel when they log into ") +
                       "AIM and will \"part\" when they sign off.");
}

void send_hint_notices(irc_state& irc, const toc_state& toc) {
  if (!toc.signed_on)
    send_notice(irc, "Please type: \"CONNECT <aimusername> <aimpassword>\" to log into AIM.");
  send_notice(irc, "Type \"HELP\" for a listing of commands.");
}

void send_away_buddy(irc_state& irc, const std::string& screen_name) {
  send_line(irc, irc_lines::buddy_away(irc, screen_name));
  send_buddy_away_notify(irc, screen_name, true);
}

// The host's component: the lists it expects ended, the status as a TOPIC line, and every
// online buddy joining after the notices.
void send_plain_welcome(irc_state& irc, const toc_state& toc) {
  const std::string end = irc_reply::end_of(irc.channel_name);
  send_line(irc, irc_lines::client_join(irc));
  numeric(irc, irc_reply::kNamesReply, irc_reply::names(irc));
  numeric(irc, irc_reply::kEndOfNames, end);
  numeric(irc, irc_reply::kEndOfBanList, end);
  numeric(irc, irc_reply::kEndOfWho, end);
  send_intro_notices(irc);
  set_status_topic(irc, status_text(toc));
  send_hint_notices(irc, toc);
  for (const auto& buddy : online_buddies(toc)) {
    send_buddy_join(irc, buddy.screen_name);
    if (buddy.away) send_away_buddy(irc, buddy.screen_name);
  }
}

// A CAP client: a join as servers send it (the topic as 332, the members, buddies included,
// in 353), then the notices and the buddies that are away.
void send_cap_welcome(irc_state& irc, const toc_state& toc) {
  const std::string status = status_text(toc);
  send_line(irc, irc_lines::client_join(irc));
  note_status(irc, status);
  numeric(irc, irc_reply::kTopic, irc_reply::topic(irc, status));
  send_names(irc, toc);
  send_intro_notices(irc);
  send_hint_notices(irc, toc);
  for (const auto& buddy : online_buddies(toc))
    if (buddy.away) send_away_buddy(irc, buddy.screen_name);
}

}  // namespace

void send_registration(irc_state& irc, const toc_state& toc) {
  if (irc.cap_client) {
    numeric(irc, irc_reply::kWelcome, irc_reply::welcome());
    numeric(irc, irc_reply::kYourHost, irc_reply::your_host(irc));
    numeric(irc, irc_reply::kCreated, irc_reply::welcome());
    numeric(irc, irc_reply::kMyInfo, irc_reply::my_info(irc));
    numeric(irc, irc_reply::kISupport, irc_reply::isupport());
    send_motd(irc);
  } else {
    numeric(irc, irc_reply::kCreated, irc_reply::welcome());
    numeric(irc, irc_reply::kMyInfo, irc_reply::my_info(irc));
    numeric(irc, irc_reply::kEndOfMotd, irc_reply::end_of_motd(irc));
    numeric(irc, irc_reply::kEndOfWhois, irc_reply::end_of(irc.channel_name));
  }
  send_welcome(irc, toc);
}

void send_welcome(irc_state& irc, const toc_state& toc) {
  if (irc.cap_client)
    send_cap_welcome(irc, toc);
  else
    send_plain_welcome(irc, toc);
  irc_rooms::show_open_rooms(irc, toc);
  replay_playback(irc);
}
