#pragma once
// Every numeric reply the gateway sends, named once, and the bodies they carry: each builder
// returns the text that follows the code and the nick (send_numeric puts those in front).
#include <string>
#include <string_view>
#include <vector>

struct irc_state;

namespace irc_reply {
inline constexpr std::string_view kWelcome = "001";  // only to clients that negotiated CAP
inline constexpr std::string_view kYourHost = "003";
inline constexpr std::string_view kMyInfo = "004";
inline constexpr std::string_view kIsOn = "303";
inline constexpr std::string_view kUnaway = "305";
inline constexpr std::string_view kNowAway = "306";
inline constexpr std::string_view kWhoisUser = "311";
inline constexpr std::string_view kWhoisServer = "312";
inline constexpr std::string_view kEndOfWho = "315";
inline constexpr std::string_view kWhoisIdle = "317";
inline constexpr std::string_view kEndOfWhois = "318";
inline constexpr std::string_view kNamesReply = "353";
inline constexpr std::string_view kEndOfNames = "366";
inline constexpr std::string_view kEndOfBanList = "368";
inline constexpr std::string_view kEndOfMotd = "376";
inline constexpr std::string_view kNoSuchNick = "401";
inline constexpr std::string_view kNoRecipient = "411";

// 001 and 003.
std::string welcome();
// 004: the gateway's name and version, and what it is.
std::string my_info(const irc_state& irc);
std::string end_of_motd();
// "<what> :End": the end of a list about the channel or a nick (315, 318, 366, 368).
std::string end_of(std::string_view what);
// 353: the client and the gateway, both operators, in the contact-list channel.
std::string names(const irc_state& irc);
// 303: the nicks (suffix included) found online, in the order asked.
std::string is_on(const std::vector<std::string>& nicks);
std::string unaway();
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
}  // namespace irc_reply
