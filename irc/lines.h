#pragma once
// The shape of every line the gateway sends to the IRC client, in one place. Each builder
// returns the line without its line end; send_line / send_numeric add CR LF. Nothing else in
// the program assembles an IRC prefix by hand.
#include <string>
#include <string_view>

struct TGateway;

namespace irc_lines {

// The fixed pseudo host of every buddy prefix and of reply 311.
inline constexpr std::string_view kBuddyHost = "aim.toc.gatelink";

std::string gateway_notice(const TGateway& gw, std::string_view text);
std::string status_topic(const TGateway& gw, std::string_view text);
std::string connecting_topic(const TGateway& gw, std::string_view host, int port);
std::string numeric(const TGateway& gw, std::string_view code, std::string_view nick,
                    std::string_view text);
std::string client_join(const TGateway& gw);
std::string client_part(const TGateway& gw);
std::string buddy_join(const TGateway& gw, std::string_view screen_name);
std::string buddy_part(const TGateway& gw, std::string_view screen_name);
std::string buddy_away(const TGateway& gw, std::string_view screen_name);
std::string buddy_back(const TGateway& gw, std::string_view screen_name);
// A line of an instant message from a buddy to the client's nick.
std::string buddy_message(const TGateway& gw, std::string_view screen_name, std::string_view text);
std::string buddy_not_available(const TGateway& gw, std::string_view screen_name);
std::string pong(const TGateway& gw, std::string_view token);
// Capability negotiation, for clients that send CAP.
std::string cap_reply(const TGateway& gw, std::string_view subcommand, std::string_view text);

}  // namespace irc_lines
