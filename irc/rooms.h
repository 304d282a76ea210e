#pragma once
// AIM chat rooms shown as IRC channels: the one mapping between a room's name and its
// channel's, what the client is shown of a room, and what the client asks of one (JOIN, PART,
// PRIVMSG, INVITE, and the questions NAMES, WHO, TOPIC, MODE and LIST). The rooms themselves
// are toc/'s room table; nothing here keeps a room of its own.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct irc_state;
struct toc_state;
struct chat_room;

namespace irc_rooms {

// "#" and the room's name with each space written "_"; the bytes a channel's name cannot
// hold (NUL, BEL, CR, LF, comma, colon) are left out. The room keeps its name as the server
// formats it; this is only how it is shown.
std::string channel_of_room(std::string_view room_name);
// The name of the room a channel stands for: the name less its "#", each "_" a space.
// Nothing for a name that is no "#" channel, or that is the contact-list channel.
std::optional<std::string> room_of_channel(const irc_state& irc, std::string_view channel);
// The room of the table shown as this channel; null when there is none.
const chat_room* room_of(const toc_state& toc, std::string_view channel);

// A registered client is connected: the only one to show who is in a room to. A client that
// comes later is joined to the rooms in its welcome, so lines of membership are not kept.
bool client_present(const irc_state& irc);

// The client's JOIN of the room and its topic (332).
void show_room_entered(irc_state& irc, const chat_room& room);
// Who is inside: 353 lines (the client first) and 366.
void show_room_names(irc_state& irc, const chat_room& room);
// Every room of the table, as JOIN, topic and names: for a client being welcomed.
void show_open_rooms(irc_state& irc, const toc_state& toc);

// JOIN of a comma-separated list of channels.
void join_channels(irc_state& irc, toc_state& toc, std::string_view channels);
// PART of a comma-separated list: each room in it is left. Other channels are not touched.
void part_rooms(irc_state& irc, toc_state& toc, std::string_view channels);
// PRIVMSG to a channel that is a room; false when the channel is none (nothing done). What
// goes out joins the pacing queue of instant messages.
bool say_in_room(irc_state& irc, toc_state& toc, std::string_view channel,
                 const std::string& message);
// INVITE <nick> <channel>.
void invite(irc_state& irc, toc_state& toc, std::string_view nick, std::string_view channel);

// The questions, for a channel that is a room; each returns false for any other channel.
bool answer_names(irc_state& irc, const toc_state& toc, std::string_view channel);
bool answer_who(irc_state& irc, const toc_state& toc, std::string_view channel);
// `new_topic`: the client tried to set one.
bool answer_topic(irc_state& irc, const toc_state& toc, std::string_view channel, bool new_topic);
// `modes`: the parameters after the channel, if any.
bool answer_mode(irc_state& irc, const toc_state& toc, std::string_view channel,
                 std::size_t more_params, std::string_view first_param);
// 322 for every room, or for the room of one channel.
void list_rooms(irc_state& irc, const toc_state& toc);
void list_room(irc_state& irc, const toc_state& toc, std::string_view channel);

}  // namespace irc_rooms
