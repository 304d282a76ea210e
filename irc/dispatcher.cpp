#include "irc/dispatcher.h"

#include <optional>
#include <utility>
#include <string_view>

#include "irc/accept.h"
#include "irc/account_commands.h"
#include "irc/capabilities.h"
#include "irc/channel_commands.h"
#include "irc/conventions.h"
#include "irc/ctcp.h"
#include "irc/irc_state.h"
#include "irc/lines.h"
#include "irc/message.h"
#include "irc/output.h"
#include "irc/queries.h"
#include "irc/replies.h"
#include "irc/rooms.h"
#include "irc/welcome.h"
#include "platform/pumped_wait.h"
#include "text/bytes.h"
#include "toc/buddies.h"
#include "toc/commands.h"
#include "toc/encoding.h"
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
  const std::size_t open_line =
      last_lf == std::string_view::npos ? pending.size() : pending.size() - last_lf - 1;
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

// A password is set and this client has not given it yet.
bool awaits_password(const irc_state& irc) {
  return !irc.irc_password.empty() && !irc.irc_password_given;
}

// PASS before registration: the last one given counts. Ignored when no password is set, as
// any unknown line, and once registered.
void take_password(irc_state& irc, const std::string& line) {
  if (irc.irc_password.empty() || !irc.irc_nick.empty()) return;
  std::string given = text::drop_first(line, 5);  // less "PASS "
  if (!given.empty() && given[0] == ':') given = text::drop_first(given, 1);
  irc.irc_password_given = text::equal_secret(given, irc.irc_password);
  text::wipe(given);
}

// The first NICK of a connection: the registration answer, then the welcome; held back while
// the client negotiates capabilities. Without the password it owes, the client is refused.
void register_client(irc_state& irc, const toc_state& toc, platform::ServerConnection& connection,
                     const std::string& line) {
  if (awaits_password(irc)) {
    // Answered under the nick it asked for, though it never gets it.
    send_numeric(irc, irc_reply::kPasswordMismatch, text::drop_first(line, 5),
                 irc_reply::password_mismatch());
    refuse_client(irc, connection, irc_lines::kPasswordRefused, "");
    return;
  }
  irc.irc_nick = text::drop_first(line, 5);  // taken as it stands, a leading colon included
  if (irc.cap_negotiating) {
    irc.welcome_held = true;
    return;
  }
  send_registration(irc, toc);
}

// The rooms named are left. The client cannot leave the contact-list channel: it is joined
// again a moment later.
void part_channel(irc_state& irc, toc_state& toc, const std::string& line) {
  const std::string targets = text::drop_first(line, 5);  // less "PART "
  const long space = text::pos(" ", targets);
  irc_rooms::part_rooms(irc, toc, space > 0 ? text::left(targets, space - 1) : targets);
  if (text::pos(irc.channel_name, text::upper_ascii(line)) == 0) return;
  send_line(irc, irc_lines::client_part(irc));
  pumped_wait(*irc.platform, 250);
  if (irc.platform->stopping()) return;
  send_welcome(irc, toc);
}

// A message to the buddy a nick names (the nick less its suffix, as typed): refused with a
// word where the buddy's query is, or handed to the pacing queue.
void message_to_buddy(irc_state& irc, toc_state& toc, const std::string& name,
                      std::string message) {
  if (irc.cap_client && is_local_ctcp(message)) {
    answer_ctcp(irc, name, message);
    return;
  }
  // The target goes into the command unquoted, as one screen name.
  if (!one_screen_name(name)) {
    send_buddy_notice(irc, name, irc_lines::kNotScreenNames);
    return;
  }
  if (text::has_prefix_upper(message,
                             "\x01"
                             "ACTION"))
    message = "/me" + text::drop_first(text::remove_all(message, '\x01'), 6);
  if (!toc.signed_on) {
    send_buddy_notice(irc, name, irc_lines::kNotSignedOn);
    return;
  }
  remember_query_name(irc, name);
  if (queue_instant_message(toc, name, message) == 0)
    send_buddy_notice(irc, name, irc_lines::message_too_long(typed_characters(toc, message)));
}

// A private message to a buddy nick becomes TOC instant messages (one, or several for a long
// text), paced by the queue they join. A message to any other nick is answered as IRC servers
// answer it. Guarded: a failure drops this message only.
void send_instant_message(irc_state& irc, toc_state& toc, const std::string& line) {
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
    if (nick.empty()) {
      send_numeric(irc, irc_reply::kNoRecipient, irc.irc_nick, irc_reply::no_recipient());
      return;
    }
    if (nick[0] == '#' && irc_rooms::say_in_room(irc, toc, nick, message)) return;
    // A nick holds no space: "bob x-AIM" names nobody, however it ends.
    const long blank = text::pos(" ", nick);
    const std::optional<std::string> target =
        blank > 0 ? std::nullopt : irc_lines::buddy_of_nick(nick);
    if (!target) {
      // A reply names one nick: a word of the nick given is as much of it as can stand there.
      send_numeric(irc, irc_reply::kNoSuchNick, irc.irc_nick,
                   irc_reply::no_such_target(blank > 0 ? text::left(nick, blank - 1) : nick));
      return;
    }
    message_to_buddy(irc, toc, *target, std::move(message));
  });
}

// The text after "<channel> :" of a line typed into the channel.
std::string channel_text(const irc_state& irc, const std::string& line) {
  return text::copy_from(line, static_cast<long>(8 + irc.channel_name.size() + 2) + 1);
}

// "<nick>-AIM: text" or "<nick>-AIM, text" (what nick completion makes of a line) to a buddy
// in the table is a message to that buddy. Nothing for any other text.
std::optional<std::pair<std::string, std::string>> addressed_to_buddy(const toc_state& toc,
                                                                      const std::string& typed) {
  const long space = text::pos(" ", typed);
  if (space < 3) return std::nullopt;
  const std::string word = text::left(typed, space - 1);
  if (word.back() != ':' && word.back() != ',') return std::nullopt;
  const std::optional<std::string> name = irc_lines::buddy_of_nick(text::drop_last(word, 1));
  if (!name || find_buddy(toc, *name) < 0) return std::nullopt;
  std::string message = text::copy_from(typed, space + 1);
  while (!message.empty() && message.front() == ' ') message.erase(0, 1);
  if (message.empty()) return std::nullopt;
  return std::make_pair(*name, std::move(message));
}

// Text typed into the channel that is no command: a message to the buddy it names, or chat
// with nobody, ignored; a client that negotiated is told where its words went.
void typed_into_channel(irc_state& irc, toc_state& toc, const std::string& line) {
  irc.platform->guarded([&] {
    const std::string typed = channel_text(irc, line);
    if (auto addressed = addressed_to_buddy(toc, typed)) {
      message_to_buddy(irc, toc, addressed->first, std::move(addressed->second));
      return;
    }
    if (irc.cap_client) send_notice(irc, irc_lines::kChannelIsNoChat);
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

std::string connect_shown(const irc_line& l) { return connect_line_shown(l.irc, l.line); }
std::string password_shown(const irc_line& l) { return text::left(l.line, 5) + "***"; }

// What a client that owes the password may do: negotiate, give it, register (and be refused
// there without it), leave.
constexpr std::string_view kBeforePassword[] = {"CAP ", "PASS ", "NICK ", "QUIT :"};

// Anything typed into the channel that is no command is chat with nobody: ignored.
bool not_into_channel(const irc_line& l) {
  return !text::has_prefix_upper(l.line, "PRIVMSG " + l.irc.channel_name + " ");
}

// Tested in this order; the first match decides.
constexpr irc_dispatch_entry kDispatchTable[] = {
    {"CAP ", false, nullptr, [](irc_line& l) { negotiate_capabilities(l.irc, l.toc, l.line); }},
    {"WHOIS", false, nullptr, [](irc_line& l) { query_whois(l.irc, l.toc, l.line); }},
    {"ISON ", false, nullptr, [](irc_line& l) { query_ison(l.irc, l.toc, l.line); }},
    {"PING ", false, nullptr, [](irc_line& l) { query_ping(l.irc, l.line); }},
    {"HELP", true, nullptr, [](irc_line& l) { channel_help(l.irc, l.line); }},
    {"DISCONNECT", true, nullptr, [](irc_line& l) { channel_disconnect(l.irc, l.toc, l.line); }},
    {"PASS ", false, nullptr,
     [](irc_line& l) {
       const wipe_line_after wipe{l};
       take_password(l.irc, l.line);
     },
     password_shown},
    {"NICK ", false, not_registered,
     [](irc_line& l) { register_client(l.irc, l.toc, l.connection, l.line); }},
    {"PART", false, nullptr, [](irc_line& l) { part_channel(l.irc, l.toc, l.line); }},
    {"CONNECT", true, nullptr,
     [](irc_line& l) {
       // The line carries the plain password: neither it nor the buffer's copy may linger,
       // however the command ends.
       const wipe_line_after wipe{l};
       channel_connect(l.irc, l.toc, l.line);
     },
     connect_shown},
    {"ADDBUDDY", true, nullptr, [](irc_line& l) { channel_add_buddy(l.irc, l.toc, l.line); }},
    {"REMOVEBUDDY", true, nullptr, [](irc_line& l) { channel_remove_buddy(l.irc, l.toc, l.line); }},
    {"PERMIT", true, nullptr, [](irc_line& l) { channel_permit(l.irc, l.toc, l.line); }},
    {"DENY", true, nullptr, [](irc_line& l) { channel_deny(l.irc, l.toc, l.line); }},
    {"BUDDIES", true, nullptr, [](irc_line& l) { channel_buddies(l.irc, l.toc, l.line); }},
    {"WARN", true, nullptr, [](irc_line& l) { channel_warn(l.irc, l.toc, l.line); }},
    {"QUIT :", false, nullptr, [](irc_line& l) { l.connection.close(); }},
    {"AWAY", false, nullptr, [](irc_line& l) { query_away(l.irc, l.toc, l.line); }},
    {"", true, nullptr, [](irc_line& l) { typed_into_channel(l.irc, l.toc, l.line); }},
    {"PRIVMSG ", false, not_into_channel,
     [](irc_line& l) { send_instant_message(l.irc, l.toc, l.line); }},
};

bool matches(const irc_dispatch_entry& entry, const irc_line& l, std::string_view in_channel) {
  std::string_view rest(l.line);
  if (entry.in_channel) {
    if (!text::has_prefix_upper(rest, in_channel)) return false;
    rest.remove_prefix(in_channel.size());
  }
  return text::has_prefix_upper(rest, entry.prefix) && (!entry.applies || entry.applies(l));
}

// How many parameters of a command stand before its text. The text is the rest, one
// parameter with its colon or several words without one, and goes behind " :"; a command not
// listed has no text, and its parameters stand behind single spaces.
struct text_command {
  std::string_view command;
  std::size_t words_before;
  bool always;  // the " :" stands even without a text
};
constexpr text_command kTextCommands[] = {
    {"PRIVMSG", 1, false}, {"NOTICE", 1, false}, {"AWAY", 0, false},
    {"QUIT", 0, true},     {"PART", 1, false},   {"TOPIC", 1, false},
    {"CAP", 1, false},     {"USER", 3, false},   {"KICK", 2, false},
};

// A line of a CAP client, read by the message reader, written back in the one form the
// dispatch table's kinds of line are recognised by and take their arguments from: no tags or
// source, single spaces, and the text behind " :".
std::string as_dispatched(const irc_message& m) {
  const std::string command = text::upper_ascii(m.command);
  const text_command* text_form = nullptr;
  for (const auto& t : kTextCommands)
    if (t.command == command) text_form = &t;
  // Reserved whole: growing would leave part of a CONNECT's password in freed memory.
  std::size_t size = m.command.size() + 2;
  for (const std::string& p : m.params) size += p.size() + 2;
  std::string out;
  out.reserve(size);
  out.append(m.command);
  for (std::size_t i = 0; i < m.params.size(); ++i) {
    const bool text_starts = text_form && i == text_form->words_before;
    out += text_starts ? " :" : " ";
    out += m.params[i];
  }
  if (text_form && text_form->always && m.params.size() <= text_form->words_before) out += " :";
  return out;
}

const irc_dispatch_entry* entry_of(const irc_line& l) {
  const std::string in_channel = "PRIVMSG " + l.irc.channel_name + " :";
  for (const auto& entry : kDispatchTable)
    if (matches(entry, l, in_channel)) return &entry;
  return nullptr;
}

bool open_before_password(const irc_dispatch_entry* entry) {
  if (!entry || entry->in_channel) return false;
  for (const std::string_view prefix : kBeforePassword)
    if (entry->prefix == prefix) return true;
  return false;
}

void handle_line(irc_line& l) {
  // The host's component never sends CAP: its lines are recognised as they stand, by the
  // prefixes it has always been understood by. A CAP client's lines go through the reader.
  if (l.irc.cap_client || text::has_prefix_upper(l.line, "CAP ")) {
    irc_message message = read_irc_message(l.line);
    std::string dispatched = as_dispatched(message);
    wipe(message);
    text::wipe(l.line);
    l.line = std::move(dispatched);
    if (l.line.empty()) return;
  }
  const irc_dispatch_entry* entry = entry_of(l);
  // The log hears the line as it is taken here, from the entry that takes it, so it knows
  // what this reading knows of secrets.
  if (l.irc.platform->traffic_watched()) {
    std::string shown = entry && entry->shown ? entry->shown(l) : std::string();
    l.irc.platform->watch_irc_line(l.connection, true,
                                   entry && entry->shown ? std::string_view(shown) : l.line);
    text::wipe(shown);
  }
  if (awaits_password(l.irc) && !open_before_password(entry)) return;
  // What the user types (messages, channel commands) ends idle; the client's own queries
  // (PING, ISON, WHOIS) are no sign of the user.
  if (text::has_prefix_upper(l.line, "PRIVMSG ")) idle_user_typed(l.toc);
  if (entry) {
    entry->handle(l);
    return;
  }
  answer_convention(l.irc, l.toc, l.line);
}

}  // namespace

std::span<const irc_dispatch_entry> irc_dispatch_table() { return kDispatchTable; }

std::size_t characters_of(const toc_state& toc, std::string_view text) {
  if (!toc.text_in_utf8) return text.size();
  std::size_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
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
  // Once the host stops the plug-in, the lines still in the buffer are dropped with it.
  while (!irc.platform->stopping() && has_line_feed(irc)) {
    // A nested read may run here: it appends to the same buffer and handles every complete
    // line itself, so the buffer is looked at again afterwards.
    irc.platform->process_messages();
    if (irc.platform->stopping() || !has_line_feed(irc)) break;
    const std::size_t before = irc.irc_buffer.size();
    std::string line = take_line(irc);
    irc_line l{irc, toc, connection, line, irc.irc_buffer.mark(), before - irc.irc_buffer.size()};
    handle_line(l);
  }
  if (irc.platform->stopping()) irc.irc_buffer.clear();
}
