#pragma once
// Every numeric reply the gateway sends, named once.
#include <string_view>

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
}  // namespace irc_reply
