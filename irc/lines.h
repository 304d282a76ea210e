#pragma once
// The shape of every line the gateway sends to the IRC client, in one place. Each builder
// returns the line without its line end; send_line / send_numeric add CR LF. Nothing else in
// the program assembles an IRC prefix by hand.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct irc_state;

namespace irc_lines {

// A buddy's nick and user, less the "-AIM" of its nick: the screen name without spaces and
// without any byte that cannot stand in an IRC nick (capitals kept: "Erin Q" is "ErinQ").
// A screen name as a server formats it may hold spaces, which would end the prefix early and
// let the rest of the name pass for a command and its arguments.
std::string buddy_nick(std::string_view screen_name);

// What follows a buddy's nick in every line that names the buddy.
inline constexpr std::string_view kBuddySuffix = "-AIM";

// The buddy a nick names: the nick less its "-AIM" suffix (in any case). Nothing for any
// other nick, which names nobody the gateway can reach.
std::optional<std::string> buddy_of_nick(std::string_view nick);

// The fixed pseudo host of every buddy prefix and of reply 311.
inline constexpr std::string_view kBuddyHost = "aim.toc.gatelink";

// The texts of the status topic.
inline constexpr std::string_view kNotConnectedStatus = "Not connected to AIM";
std::string connected_status(std::string_view aim_name);
// The notice for a command refused because a name in it holds other bytes.
inline constexpr std::string_view kConnectWithoutName =
    "Not signing on: type CONNECT, your screen name and your password.";
inline constexpr std::string_view kNotScreenNames =
    "Not sent: screen names have only letters, digits and spaces.";

// The notice for an instant message typed while no connection is signed on.
inline constexpr std::string_view kNotSignedOn =
    "Not sent: not signed on to AIM. Type CONNECT <screen name> <password> in #CONTACT_LIST first.";
// For a client that negotiated, the word on text typed into the channel that reaches nobody.
inline constexpr std::string_view kChannelIsNoChat =
    "Not sent: text typed here reaches nobody. Write to a buddy in a query, or begin the line "
    "with \"<nick>-AIM: \". Type HELP for the commands.";

// The notice for an instant message refused because it would take too many messages; the
// length in characters as the user typed them.
std::string message_too_long(std::size_t characters);
// The notice for an away text refused because it does not fit one TOC command.
std::string away_too_long(std::size_t length);

std::string gateway_notice(const irc_state& irc, std::string_view text);
std::string status_topic(const irc_state& irc, std::string_view text);
std::string connecting_status(std::string_view host, int port);
// The notices for a CONNECT while a connection is in place.
std::string already_signed_on(std::string_view aim_name);
inline constexpr std::string_view kAlreadySigningOn =
    "Already signing on to AIM: wait for it, or type DISCONNECT to start again.";
std::string numeric(const irc_state& irc, std::string_view code, std::string_view nick,
                    std::string_view text);
std::string client_join(const irc_state& irc);
std::string client_part(const irc_state& irc);
std::string buddy_join(const irc_state& irc, std::string_view screen_name);
std::string buddy_part(const irc_state& irc, std::string_view screen_name);
std::string buddy_away(const irc_state& irc, std::string_view screen_name);
std::string buddy_back(const irc_state& irc, std::string_view screen_name);
// A line of an instant message from a buddy to the client's nick.
std::string buddy_message(const irc_state& irc, std::string_view screen_name,
                          std::string_view text);
std::string buddy_not_available(const irc_state& irc, std::string_view screen_name);
// A word of the gateway about a buddy, as a NOTICE from the buddy's nick into its query, marked
// as the gateway's: for a client that negotiated.
std::string buddy_query_notice(const irc_state& irc, std::string_view screen_name,
                               std::string_view text);
std::string pong(const irc_state& irc, std::string_view token);
// For a client that took away-notify: the buddy is away (or, with `away` false, back).
std::string buddy_away_notify(std::string_view screen_name, bool away);
// The word to a second client before it is closed.
inline constexpr std::string_view kOneClientOnly = "ERROR :Closing link: only one client at a time";
// The word to a client closed before it is served: "ERROR :Closing link: " and why.
std::string closing_link(std::string_view why);
inline constexpr std::string_view kOtherUserRefused =
    "only the user who runs the gateway may connect";
inline constexpr std::string_view kUnknownUserRefused =
    "the user of this connection cannot be found";
inline constexpr std::string_view kPasswordRefused = "a wrong or missing password";
// Chat rooms, each shown as a channel of its own (see irc/rooms.h for the channel's name).
std::string client_join_channel(const irc_state& irc, std::string_view channel);
std::string client_part_channel(const irc_state& irc, std::string_view channel,
                                std::string_view reason);
std::string member_join(std::string_view screen_name, std::string_view channel);
std::string member_part(std::string_view screen_name, std::string_view channel);
// A line of a member's message to the room.
std::string room_message(std::string_view screen_name, std::string_view channel,
                         std::string_view text);
// A line of a message whispered to the client in a room: a private message that says where.
std::string room_whisper(const irc_state& irc, std::string_view screen_name,
                         std::string_view channel, std::string_view text);
std::string room_invite(const irc_state& irc, std::string_view screen_name,
                        std::string_view channel);
// The notice of an invitation, with its text.
std::string room_invitation(std::string_view sender, std::string_view room_name,
                            std::string_view channel, std::string_view text);
// The notice of a room left because the connection ended.
std::string room_closed(std::string_view room_name, std::string_view channel);
// The topic of a room: its name, and the exchange when it is known.
std::string room_topic(std::string_view room_name, std::string_view exchange);
// Capability negotiation, for clients that send CAP: the nick, or "*" before registration.
std::string cap_reply(const irc_state& irc, std::string_view subcommand, std::string_view text);
// "YYYY-MM-DDThh:mm:ss.sssZ" for milliseconds since 1970 (UTC).
std::string utc_timestamp(std::int64_t utc_ms);
// The server-time tag in front of a line, space included.
std::string time_tag(std::int64_t utc_ms);
// A NOTICE from a buddy's nick to the client: the answer to a CTCP request.
std::string buddy_notice(const irc_state& irc, std::string_view screen_name, std::string_view text);
// The notices around the replay of kept lines.
std::string playback_begins(const irc_state& irc);
inline constexpr std::string_view kPlaybackEnds = "End of playback.";

}  // namespace irc_lines
