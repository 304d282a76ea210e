#include "irc/dispatcher.h"

#include <optional>
#include <string_view>

#include "irc/account_commands.h"
#include "irc/channel_commands.h"
#include "irc/conventions.h"
#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/output.h"
#include "irc/queries.h"
#include "irc/replies.h"
#include "irc/welcome.h"
#include "platform/pumped_wait.h"
#include "text/bytes.h"
#include "toc/commands.h"
#include "toc/idle.h"
#include "toc/toc_state.h"

namespace {

// How deep read handlers may nest. A read that comes while a handler waits runs nested
// inside that wait, and holds its own wait on the stack in turn; past this depth a read only
// appends its bytes (see irc_read_handler), so a client that keeps sending cannot grow the
// stack without end.
constexpr int kMaxReadNesting = 8;

// Counts a read handler in for as long as it runs, however it ends.
class ReadNesting {
 public:
  explicit ReadNesting(irc_state& irc) : irc_(irc) { ++irc_.irc_read_depth; }
  ~ReadNesting() { --irc_.irc_read_depth; }
  ReadNesting(const ReadNesting&) = delete;
  ReadNesting& operator=(const ReadNesting&) = delete;

 private:
  irc_state& irc_;
};

// The pause after an instant message: a pumped wait that also ends as soon as a read has been
// deferred meanwhile. Run nested, that read would have handled its first line at once; left
// to this handler, its lines would wait for the end of this pause, and a steady stream of
// one-message reads would fall further behind with every message. Ending the pause keeps
// them as prompt as nesting did, while the stack stays at its bound. A stop request ends it
// as it ends any pumped wait.
void pacing_wait(irc_state& irc, std::uint32_t ms) {
  platform::Platform& platform = *irc.platform;
  const std::uint64_t deferred = irc.irc_reads_deferred;
  const std::uint32_t start = platform.tick_count();
  for (;;) {
    if (platform.stopping()) return;
    platform.process_messages();
    if (platform.stopping() || irc.irc_reads_deferred != deferred) return;
    const std::uint32_t elapsed = platform.tick_count() - start;
    if (elapsed > ms) return;
    platform.wait_for_message(ms - elapsed + 1);
  }
}

// The longest line kept. A client that sends more without a line feed would otherwise grow
// the buffer for as long as it keeps sending.
constexpr std::size_t kMaxLine = 1024 * 1024;

// Appends what a read brought. A line that grows past kMaxLine keeps its first kMaxLine
// bytes; the rest of it is dropped as it comes, up to its line feed, which ends the line
// kept. The user is told once per line.
void append_received(irc_state& irc, std::string_view bytes) {
  if (irc.irc_discarding) {
    const std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) return;
    bytes.remove_prefix(lf);
    irc.irc_discarding = false;
  }
  irc.irc_buffer.append(bytes);
  const std::string_view pending = irc.irc_buffer.view();
  const std::size_t last_lf = pending.rfind('\n');
  const std::size_t open_line = last_lf == std::string_view::npos ? pending.size()
                                                                  : pending.size() - last_lf - 1;
  if (open_line <= kMaxLine) return;
  irc.irc_buffer.drop_back(open_line - kMaxLine);
  irc.irc_discarding = true;
  send_notice(irc, "Line too long: only its first 1048576 bytes are kept, the rest is dropped.");
}

bool has_line_feed(const irc_state& irc) {
  return irc.irc_buffer.view().find('\n') != std::string_view::npos;
}

// The text up to the first line feed, taken out of the buffer with that line feed; every CR
// in it is dropped, wherever it stands, and every NUL, which in a TOC command would end it
// and start another.
std::string take_line(irc_state& irc) {
  const std::string_view pending = irc.irc_buffer.view();
  const std::size_t lf = pending.find('\n');
  std::string line;
  line.reserve(lf);
  for (char c : pending.substr(0, lf))
    if (c != '\r' && c != '\0') line.push_back(c);
  irc.irc_buffer.consume(lf + 1);
  return line;
}

// The registration answer to the first NICK of a connection, then the welcome.
void register_client(irc_state& irc, const toc_state& toc, const std::string& line) {
  irc.irc_nick = text::drop_first(line, 5);  // taken as it stands, a leading colon included
  // Clients that negotiated capabilities count themselves registered only at 001.
  if (irc.irc_client_caps)
    send_numeric(irc, irc_reply::kWelcome, irc.irc_nick, irc_reply::welcome());
  send_numeric(irc, irc_reply::kYourHost, irc.irc_nick, irc_reply::welcome());
  send_numeric(irc, irc_reply::kMyInfo, irc.irc_nick, irc_reply::my_info(irc));
  send_numeric(irc, irc_reply::kEndOfMotd, irc.irc_nick, irc_reply::end_of_motd());
  send_numeric(irc, irc_reply::kEndOfWhois, irc.irc_nick, irc_reply::end_of(irc.channel_name));
  send_welcome(irc, toc);
}

// The client cannot leave the contact-list channel: it is joined again a moment later.
void part_channel(irc_state& irc, const toc_state& toc, const std::string& line) {
  if (text::pos(irc.channel_name, text::upper_ascii(line)) == 0) return;
  send_line(irc, irc_lines::client_part(irc));
  pumped_wait(*irc.platform, 250);
  if (irc.platform->stopping()) return;
  send_welcome(irc, toc);
}

// The one capability offered.
constexpr std::string_view kAwayNotify = "away-notify";

// A request is granted whole or not at all: every capability in it must be one offered.
// Granted, away-notify is on unless the request's last word about it takes it off.
std::optional<bool> away_notify_granted(std::string_view wanted) {
  std::optional<bool> on;
  for (std::size_t from = 0; from < wanted.size();) {
    std::size_t space = wanted.find(' ', from);
    if (space == std::string_view::npos) space = wanted.size();
    std::string_view cap = wanted.substr(from, space - from);
    from = space + 1;
    if (cap.empty()) continue;
    const bool off = cap[0] == '-';
    if (off) cap.remove_prefix(1);
    if (cap != kAwayNotify) return std::nullopt;
    on = !off;
  }
  return on;
}

// Capability negotiation: away-notify is offered; a request for anything else is refused
// whole, which is all such a client needs to go on registering.
void negotiate_capabilities(irc_state& irc, const std::string& line) {
  irc.irc_client_caps = true;
  irc.cap_client = true;
  const std::string rest = text::drop_first(line, 4);  // less "CAP "
  const long space = text::pos(" ", rest);
  const std::string subcommand = text::upper_ascii(space > 0 ? text::left(rest, space - 1) : rest);
  if (subcommand == "LS") {
    send_line(irc, irc_lines::cap_reply(irc, "LS", kAwayNotify));
  } else if (subcommand == "REQ") {
    std::string wanted = space > 0 ? text::copy_from(rest, space + 1) : std::string();
    if (!wanted.empty() && wanted[0] == ':') wanted = text::drop_first(wanted, 1);
    const std::optional<bool> on = away_notify_granted(wanted);
    if (!on) {
      send_line(irc, irc_lines::cap_reply(irc, "NAK", wanted));
      return;
    }
    irc.irc_away_notify = *on;
    send_line(irc, irc_lines::cap_reply(irc, "ACK", wanted));
  }
}

// A private message to a buddy nick becomes TOC instant messages (one, or several for a long
// text), each followed by a pause that grows with each message of the same read event. A
// message to any other nick is answered as IRC servers answer it, and is no message to pace.
// Guarded: a failure drops this message only.
void send_instant_message(irc_state& irc, toc_state& toc, const std::string& line,
                          int& send_counter) {
  irc.platform->guarded([&] {
    const std::string rest = text::drop_first(line, 8);  // less "PRIVMSG "
    // The nick is what stands before the text's colon, less the space in between; without a
    // colon, the first word is the nick and what follows it the text.
    const long colon = text::pos(":", rest);
    const long space = text::pos(" ", rest);
    std::string nick;
    std::string message;
    if (colon > 0) {
      nick = text::left(rest, colon - 1);
      while (!nick.empty() && nick.back() == ' ') nick.pop_back();
      message = text::copy_from(rest, colon + 1);
    } else {
      nick = space > 0 ? text::left(rest, space - 1) : rest;
      message = space > 0 ? text::copy_from(rest, space + 1) : std::string();
    }
    const std::optional<std::string> target = irc_lines::buddy_of_nick(nick);
    if (!target) {
      if (nick.empty()) {
        send_numeric(irc, irc_reply::kNoRecipient, irc.irc_nick, irc_reply::no_recipient());
      } else {
        // A reply names one nick: a word of the nick given is as much of it as can stand there.
        const long blank = text::pos(" ", nick);
        send_numeric(irc, irc_reply::kNoSuchNick, irc.irc_nick,
                     irc_reply::no_such_target(blank > 0 ? text::left(nick, blank - 1) : nick));
      }
      return;
    }
    // The target goes into the command unquoted.
    if (!screen_names_only(*target)) {
      send_notice(irc, irc_lines::kNotScreenNames);
      return;
    }
    if (text::has_prefix_upper(message, "\x01" "ACTION"))
      message = "/me" + text::drop_first(text::remove_all(message, '\x01'), 6);
    const std::size_t sent = send_instant_message(toc, *target, message, false, [&] {
      ++send_counter;
      pacing_wait(irc, instant_message_pacing_ms(send_counter));
    });
    if (sent == 0) send_notice(irc, irc_lines::message_too_long(message.size()));
  });
}

// Overwrites a handled line and the copy of it the buffer still holds among its dead bytes:
// those bytes only, so that a read full of such lines costs no more than its size.
struct wipe_line_after {
  irc_line& l;
  ~wipe_line_after() {
    text::wipe(l.line);
    l.irc.irc_buffer.wipe_consumed_before(l.taken_at, l.taken_bytes);
  }
};

bool not_registered(const irc_line& l) { return l.irc.irc_nick.empty(); }

// Anything typed into the channel that is no command is chat with nobody: ignored.
bool not_into_channel(const irc_line& l) {
  return !text::has_prefix_upper(l.line, "PRIVMSG " + l.irc.channel_name + " ");
}

// Tested in this order; the first match decides.
constexpr irc_dispatch_entry kDispatchTable[] = {
    {"CAP ", false, nullptr, [](irc_line& l) { negotiate_capabilities(l.irc, l.line); }},
    {"WHOIS", false, nullptr, [](irc_line& l) { query_whois(l.irc, l.toc, l.line); }},
    {"ISON ", false, nullptr, [](irc_line& l) { query_ison(l.irc, l.toc, l.line); }},
    {"PING ", false, nullptr, [](irc_line& l) { query_ping(l.irc, l.line); }},
    {"HELP", true, nullptr, [](irc_line& l) { channel_help(l.irc, l.line); }},
    {"DISCONNECT", true, nullptr, [](irc_line& l) { channel_disconnect(l.toc, l.line); }},
    {"NICK ", false, not_registered, [](irc_line& l) { register_client(l.irc, l.toc, l.line); }},
    {"PART", false, nullptr, [](irc_line& l) { part_channel(l.irc, l.toc, l.line); }},
    {"CONNECT", true, nullptr,
     [](irc_line& l) {
       // The line carries the plain password: neither it nor the buffer's copy may linger,
       // however the command ends.
       const wipe_line_after wipe{l};
       channel_connect(l.irc, l.toc, l.line);
     }},
    {"ADDBUDDY", true, nullptr, [](irc_line& l) { channel_add_buddy(l.irc, l.toc, l.line); }},
    {"REMOVEBUDDY", true, nullptr,
     [](irc_line& l) { channel_remove_buddy(l.irc, l.toc, l.line); }},
    {"PERMIT", true, nullptr, [](irc_line& l) { channel_permit(l.irc, l.toc, l.line); }},
    {"DENY", true, nullptr, [](irc_line& l) { channel_deny(l.irc, l.toc, l.line); }},
    {"BUDDIES", true, nullptr, [](irc_line& l) { channel_buddies(l.irc, l.toc, l.line); }},
    {"WARN", true, nullptr, [](irc_line& l) { channel_warn(l.irc, l.toc, l.line); }},
    {"QUIT :", false, nullptr, [](irc_line& l) { l.connection.close(); }},
    {"AWAY", false, nullptr, [](irc_line& l) { query_away(l.irc, l.toc, l.line); }},
    {"PRIVMSG ", false, not_into_channel,
     [](irc_line& l) { send_instant_message(l.irc, l.toc, l.line, l.send_counter); }},
};

bool matches(const irc_dispatch_entry& entry, const irc_line& l, std::string_view in_channel) {
  std::string_view rest(l.line);
  if (entry.in_channel) {
    if (!text::has_prefix_upper(rest, in_channel)) return false;
    rest.remove_prefix(in_channel.size());
  }
  return text::has_prefix_upper(rest, entry.prefix) && (!entry.applies || entry.applies(l));
}

void handle_line(irc_line& l) {
  // What the user types (messages, channel commands) ends idle; the client's own queries
  // (PING, ISON, WHOIS) are no sign of the user.
  if (text::has_prefix_upper(l.line, "PRIVMSG ")) idle_user_typed(l.toc);
  const std::string in_channel = "PRIVMSG " + l.irc.channel_name + " :";
  for (const auto& entry : kDispatchTable) {
    if (!matches(entry, l, in_channel)) continue;
    entry.handle(l);
    return;
  }
  answer_convention(l.irc, l.toc, l.line);
}

}  // namespace

std::span<const irc_dispatch_entry> irc_dispatch_table() { return kDispatchTable; }

std::uint32_t instant_message_pacing_ms(std::int64_t send_counter) {
  // Far beyond any real burst the square would leave 32 bits; the wait then stays at the
  // longest one pumped_wait can end.
  constexpr std::int64_t kLongest = 0xFFFFFFFELL;
  const std::int64_t c = send_counter < 0 ? -send_counter : send_counter;
  if (c > 2930) return static_cast<std::uint32_t>(kLongest);
  const std::int64_t ms = 500 * c * c + 500;
  return static_cast<std::uint32_t>(ms < kLongest ? ms : kLongest);
}

void irc_read_handler(irc_state& irc, toc_state& toc, platform::ServerConnection& connection) {
  {
    std::string received = connection.receive_all();
    append_received(irc, received);
    text::wipe(received);  // it may carry a CONNECT line
  }
  // As deep as handlers may nest: the bytes wait in the buffer, behind the lines still to be
  // handled, and the innermost handler (which let this read run) handles them in turn.
  if (irc.irc_read_depth >= kMaxReadNesting) {
    ++irc.irc_reads_deferred;
    return;
  }
  const ReadNesting nesting(irc);
  int send_counter = -2;
  std::uint64_t deferred_seen = irc.irc_reads_deferred;
  // Once the host stops the plug-in, the lines still in the buffer are dropped with it.
  while (!irc.platform->stopping() && has_line_feed(irc)) {
    // A nested read may run here: it appends to the same buffer and handles every complete
    // line itself, so the buffer is looked at again afterwards.
    irc.platform->process_messages();
    if (irc.platform->stopping() || !has_line_feed(irc)) break;
    // A read deferred meanwhile is a read event of its own: from here on the lines are paced
    // as its lines, as they would have been had it run nested.
    if (irc.irc_reads_deferred != deferred_seen) {
      deferred_seen = irc.irc_reads_deferred;
      send_counter = -2;
    }
    const std::size_t before = irc.irc_buffer.size();
    std::string line = take_line(irc);
    irc_line l{irc, toc, connection, line, send_counter, irc.irc_buffer.mark(),
               before - irc.irc_buffer.size()};
    handle_line(l);
  }
  if (irc.platform->stopping()) irc.irc_buffer.clear();
}
