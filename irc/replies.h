#pragma once
// Every numeric reply the gateway sends, named once, and the bodies they carry: each builder
// returns the text that follows the code and the nick (send_numeric puts those in front).
#include <string>
#include <string_view>
#include <vector>

struct irc_state;

namespace irc_reply {
// 001, 002 and 005 go only to clients that negotiated CAP.
inline constexpr std::string_view kWelcome = "001";
inline constexpr std::string_view kYourHost = "002";
inline constexpr std::string_view kCreated = "003";
inline constexpr std::string_view kISupport = "005";
inline constexpr std::string_view kMyInfo = "004";
inline constexpr std::string_view kUserModeIs = "221";
inline constexpr std::string_view kUserHost = "302";
inline constexpr std::string_view kIsOn = "303";
inline constexpr std::string_view kUnaway = "305";
inline constexpr std::string_view kNowAway = "306";
inline constexpr std::string_view kWhoisUser = "311";
inline constexpr std::string_view kWhoisServer = "312";
inline constexpr std::string_view kEndOfWho = "315";
inline constexpr std::string_view kWhoisIdle = "317";
inline constexpr std::string_view kEndOfWhois = "318";
inline constexpr std::string_view kWhoisSpecial = "320";  // only to clients that negotiated CAP
inline constexpr std::string_view kList = "322";
inline constexpr std::string_view kListEnd = "323";
inline constexpr std::string_view kChannelModeIs = "324";
inline constexpr std::string_view kNoTopic = "331";
inline constexpr std::string_view kTopic = "332";
inline constexpr std::string_view kWhoReply = "352";
inline constexpr std::string_view kNamesReply = "353";
inline constexpr std::string_view kEndOfNames = "366";
inline constexpr std::string_view kInviting = "341";
inline constexpr std::string_view kEndOfBanList = "368";
inline constexpr std::string_view kMotd = "372";
inline constexpr std::string_view kMotdStart = "375";
inline constexpr std::string_view kEndOfMotd = "376";
inline constexpr std::string_view kNoSuchNick = "401";
inline constexpr std::string_view kNoSuchChannel = "403";
inline constexpr std::string_view kCannotSendToChannel = "404";
inline constexpr std::string_view kTooManyChannels = "405";
inline constexpr std::string_view kNoRecipient = "411";
inline constexpr std::string_view kUnavailable = "437";
inline constexpr std::string_view kNotOnChannel = "442";
inline constexpr std::string_view kUnknownCommand = "421";
inline constexpr std::string_view kPasswordMismatch = "464";
inline constexpr std::string_view kNotChannelOperator = "482";

// 001, and 003 as the host's component reads it.
std::string welcome();
// 004: the gateway's name and version, and what it is; for a CAP client the four fields of
// a server's 004, none of them empty.
std::string my_info(const irc_state& irc);
std::string your_host(const irc_state& irc);  // 002
// 005: what the server is, for clients that read it instead of guessing.
std::string isupport();
// 376: ":END" for the host's component, the usual end for a CAP client.
std::string end_of_motd(const irc_state& irc);
std::string motd_start(const irc_state& irc);  // 375
// 372: the message of the day, line by line: how to sign on.
std::vector<std::string> motd(const irc_state& irc);
// 318 that ends a WHOIS.
std::string end_of_whois(std::string_view nick);
// "<what> :End": the end of a list about the channel or a nick (315, 318, 366, 368).
std::string end_of(std::string_view what);
// 353: the client and the gateway in the contact-list channel, both operators for the host's
// component, only the gateway for a CAP client.
std::string names(const irc_state& irc);
// 303: the nicks (suffix included) found online, in the order asked.
std::string is_on(const irc_state& irc, const std::vector<std::string>& nicks);
std::string unaway(const irc_state& irc);
std::string now_away();
// WHOIS of a buddy, by the name as typed.
std::string no_such_nick(std::string_view name);
// A private message to a nick that is no buddy (or no nick at all), by the nick as given.
std::string no_such_target(std::string_view nick);
std::string no_recipient();
std::string whois_user(std::string_view name);
std::string whois_server(const irc_state& irc, std::string_view name, std::string_view kind,
                         std::string_view state);
std::string whois_idle(std::string_view name, std::string_view idle_seconds,
                       std::string_view signon_time);
// 320: the buddy's warning level, as the server last gave it.
std::string whois_warning(std::string_view name, std::string_view warning_level);
// The answers to the client's questions about the channel and its members.
// 353 with buddies: the client and the gateway first, as in the welcome, then `buddies`.
std::string names_with(const irc_state& irc, std::string_view buddies);
// A buddy as NAMES, WHO and USERHOST show it.
std::string buddy_nick_of(std::string_view screen_name);
// 352: one online buddy of the channel; `away` gives G, else H.
std::string who_buddy(const irc_state& irc, std::string_view screen_name, bool away);
std::string channel_modes(const irc_state& irc);                                            // 324
std::string user_modes();                                                                   // 221
std::string topic(const irc_state& irc, std::string_view text);                             // 332
std::string no_topic(const irc_state& irc);                                                 // 331
std::string list_entry(const irc_state& irc, std::size_t members, std::string_view topic);  // 322
std::string list_end();                                                                     // 323
std::string not_channel_operator(const irc_state& irc);                                     // 482
std::string unknown_command(std::string_view command);                                      // 421
std::string password_mismatch();                                                            // 464
// 302: "nick=+user@host" per nick found, space-separated, behind the colon.
std::string user_host(const std::vector<std::string>& entries);
std::string user_host_entry(std::string_view nick, bool away, std::string_view user,
                            std::string_view host);
// Chat rooms, each a channel of its own.
// 353: the client, then the members' nicks (a public channel, nobody an operator).
std::string room_names(std::string_view channel, std::string_view nicks);
// 352: one member of a room.
std::string who_member(const irc_state& irc, std::string_view channel,
                       std::string_view screen_name);
std::string channel_topic(std::string_view channel, std::string_view text);  // 332
std::string channel_modes_of(std::string_view channel);                      // 324
std::string channel_list_entry(std::string_view channel, std::size_t members,
                               std::string_view topic);                 // 322
std::string inviting(std::string_view nick, std::string_view channel);  // 341
// "<channel> :<text>": 403, 404, 405, 437, 442 and 482 about a room.
std::string about_channel(std::string_view channel, std::string_view text);
}  // namespace irc_reply
