#include "irc/dispatcher.h"

#include <string_view>

#include "gateway/gateway.h"
#include "gateway/hidden_texts.h"
#include "gateway/pumped_wait.h"
#include "irc/channel_commands.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "irc/queries.h"
#include "irc/replies.h"
#include "irc/welcome.h"
#include "text/bytes.h"
#include "toc/encoding.h"
#include "toc/flap.h"

namespace {

bool has_line_feed(const TGateway& gw) {
  return gw.irc_buffer.view().find('\n') != std::string_view::npos;
}

// The text up to the first line feed, taken out of the buffer with that line feed; every CR
// in it is dropped, wherever it stands.
std::string take_line(TGateway& gw) {
  const std::string_view pending = gw.irc_buffer.view();
  const std::size_t lf = pending.find('\n');
  std::string line;
  line.reserve(lf);
  for (char c : pending.substr(0, lf))
    if (c != '\r') line.push_back(c);
  gw.irc_buffer.consume(lf + 1);
  return line;
}

// The registration answer to the first NICK of a connection, then the welcome.
void register_client(TGateway& gw, const std::string& line) {
  gw.irc_nick = text::drop_first(line, 5);  // taken as it stands, a leading colon included
  // Clients that negotiated capabilities count themselves registered only at 001.
  if (gw.irc_client_caps)
    send_numeric(gw, irc_reply::kWelcome, gw.irc_nick, ":Welcome to the TOC gateway to AIM");
  send_numeric(gw, irc_reply::kYourHost, gw.irc_nick, ":Welcome to the TOC gateway to AIM");
  send_numeric(gw, irc_reply::kMyInfo, gw.irc_nick,
               gw.gateway_nick + "  v" + unscramble(gw.hidden_version) + " " +
                   unscramble(hidden::k_reply_004_text));
  send_numeric(gw, irc_reply::kEndOfMotd, gw.irc_nick, ":END");
  send_numeric(gw, irc_reply::kEndOfWhois, gw.irc_nick, gw.channel_name + " :End");
  send_welcome(gw);
}

// The client cannot leave the contact-list channel: it is joined again a moment later.
void part_channel(TGateway& gw, const std::string& line) {
  if (text::pos(gw.channel_name, text::upper_ascii(line)) == 0) return;
  send_line(gw, irc_lines::client_part(gw));
  pumped_wait(gw, 250);
  send_welcome(gw);
}

// Capability negotiation: nothing is offered and nothing granted, which is all a client that
// asks needs to go on registering.
void negotiate_capabilities(TGateway& gw, const std::string& line) {
  gw.irc_client_caps = true;
  const std::string rest = text::drop_first(line, 4);  // less "CAP "
  const long space = text::pos(" ", rest);
  const std::string subcommand = text::upper_ascii(space > 0 ? text::left(rest, space - 1) : rest);
  if (subcommand == "LS") {
    send_line(gw, irc_lines::cap_reply(gw, "LS", ""));
  } else if (subcommand == "REQ") {
    std::string wanted = space > 0 ? text::copy_from(rest, space + 1) : std::string();
    if (!wanted.empty() && wanted[0] == ':') wanted = text::drop_first(wanted, 1);
    send_line(gw, irc_lines::cap_reply(gw, "NAK", wanted));
  }
}

// A private message to a buddy nick becomes a TOC instant message, then a pause that grows
// with each message of the same read event. Guarded: a failure drops this message only.
void send_instant_message(TGateway& gw, const std::string& line, int& send_counter) {
  try {
    const std::string rest = text::drop_first(line, 8);  // less "PRIVMSG "
    // The target is cut by count: the nick less the four characters of its suffix and the
    // space before the colon.
    const long colon = text::pos(":", rest);
    const std::string target = colon > 6 ? text::left(rest, colon - 6) : std::string();
    std::string message = colon > 0 ? text::copy_from(rest, colon + 1) : std::string();
    if (text::has_prefix_upper(message, "\x01" "ACTION"))
      message = "/me" + text::drop_first(text::remove_all(message, '\x01'), 6);
    toc_send_command(gw, "toc_send_im " + target + " " + toc_quote(message));
    ++send_counter;
    pumped_wait(gw, instant_message_pacing_ms(send_counter));
  } catch (...) {
  }
}

// Overwrites a handled line and the buffer's dead bytes, which still hold a copy of it.
struct wipe_line_after {
  TGateway& gw;
  std::string& line;
  ~wipe_line_after() {
    text::wipe(line);
    gw.irc_buffer.wipe_consumed();
  }
};

// Recognises one line by its prefix, in a fixed order (the first match decides), and hands it
// on. An unrecognised line is ignored without an answer.
void handle_line(TGateway& gw, platform::ServerConnection& connection, std::string& line,
                 int& send_counter) {
  using text::has_prefix_upper;
  const std::string in_channel = "PRIVMSG " + gw.channel_name + " :";
  auto channel_command = [&](std::string_view word) {
    return has_prefix_upper(line, in_channel + std::string(word));
  };

  if (has_prefix_upper(line, "CAP ")) {
    negotiate_capabilities(gw, line);
  } else if (has_prefix_upper(line, "WHOIS")) {
    query_whois(gw, line);
  } else if (has_prefix_upper(line, "ISON ")) {
    query_ison(gw, line);
  } else if (has_prefix_upper(line, "PING ")) {
    query_ping(gw, line);
  } else if (channel_command("HELP")) {
    channel_help(gw, line);
  } else if (channel_command("DISCONNECT")) {
    channel_disconnect(gw, line);
  } else if (has_prefix_upper(line, "NICK ") && gw.irc_nick.empty()) {
    register_client(gw, line);
  } else if (has_prefix_upper(line, "PART")) {
    part_channel(gw, line);
  } else if (channel_command("CONNECT")) {
    // The line carries the plain password: neither it nor the buffer's copy may linger,
    // however the command ends.
    const wipe_line_after wipe{gw, line};
    channel_connect(gw, line);
  } else if (channel_command("ADDBUDDY")) {
    channel_add_buddy(gw, line);
  } else if (channel_command("REMOVEBUDDY")) {
    channel_remove_buddy(gw, line);
  } else if (channel_command("PERMIT")) {
    channel_permit(gw, line);
  } else if (channel_command("DENY")) {
    channel_deny(gw, line);
  } else if (has_prefix_upper(line, "QUIT :")) {
    connection.close();
  } else if (has_prefix_upper(line, "AWAY")) {
    query_away(gw, line);
  } else if (has_prefix_upper(line, "PRIVMSG ")) {
    // Anything else typed into the channel is chat with nobody: ignored.
    if (!has_prefix_upper(line, "PRIVMSG " + gw.channel_name + " "))
      send_instant_message(gw, line, send_counter);
  }
}

}  // namespace

std::uint32_t instant_message_pacing_ms(std::int64_t send_counter) {
  // Far beyond any real burst the square would leave 32 bits; the wait then stays at the
  // longest one pumped_wait can end.
  constexpr std::int64_t kLongest = 0xFFFFFFFELL;
  const std::int64_t c = send_counter < 0 ? -send_counter : send_counter;
  if (c > 2930) return static_cast<std::uint32_t>(kLongest);
  const std::int64_t ms = 500 * c * c + 500;
  return static_cast<std::uint32_t>(ms < kLongest ? ms : kLongest);
}

void irc_read_handler(TGateway& gw, platform::ServerConnection& connection) {
  {
    std::string received = connection.receive_all();
    gw.irc_buffer.append(received);
    text::wipe(received);  // it may carry a CONNECT line
  }
  int send_counter = -2;
  while (has_line_feed(gw)) {
    // A nested read may run here: it appends to the same buffer and handles every complete
    // line itself, so the buffer is looked at again afterwards.
    gw.platform->process_messages();
    if (!has_line_feed(gw)) break;
    std::string line = take_line(gw);
    handle_line(gw, connection, line, send_counter);
  }
}
