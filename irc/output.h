#pragma once
// The one path of every line to the IRC client: sent to the one connected client, kept in the
// playback buffer while none is connected, dropped while two are (for the moment in which the
// accept rule refuses a second one).
#include <string>
#include <string_view>

struct TGateway;

void send_line(TGateway& gw, std::string_view line);
void send_numeric(TGateway& gw, std::string_view code, std::string_view nick, std::string_view text);
void send_notice(TGateway& gw, std::string_view text);
// The channel topic that reports the gateway's status; also the page's status label and, with
// "Systray Alerts" ticked, a tray alert.
void set_status_topic(TGateway& gw, std::string_view text);
// Keeps one line (line end included) for the next client, time-stamped when it is a PRIVMSG.
void append_playback(TGateway& gw, std::string line);
// Sends the kept lines between two notices and forgets them; nothing when none is kept.
void replay_playback(TGateway& gw);
