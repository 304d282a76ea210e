#include "toc/commands.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/bytes.h"
#include "text/charset.h"
#include "toc/buddies.h"
#include "toc/connection.h"
#include "toc/encoding.h"
#include "toc/events.h"
#include "toc/flap.h"
#include "toc/pacing.h"
#include "toc/toc_state.h"

namespace {

constexpr std::size_t kNul = 1;

void send_names_command(toc_state& toc, std::string_view command, std::string_view names) {
  std::string line;
  line.reserve(command.size() + 1 + names.size());
  line.append(command).append(" ").append(names);
  toc_send_command(toc, line);
}

// The user's text as AIM reads it.
std::string for_server(const toc_state& toc, std::string_view text) {
  return toc.text_in_utf8 ? text::utf8_to_cp1252_html(text) : std::string(text);
}

// The names, normalized, in as few commands as fit: a list that fits goes as it stands (its
// spaces and all); a longer one is cut between names. A name that could not fit even a
// command of its own is no screen name any server knows, and is left out.
void send_with_names(toc_state& toc, std::string_view command, std::string_view typed) {
  const std::string names = normalize_name(typed);
  const std::size_t room = kMaxTocCommand - command.size() - 1 - kNul;
  if (names.size() <= room) {
    send_names_command(toc, command, names);
    return;
  }
  const std::string_view all(names);
  std::size_t start = all.find_first_not_of(' ');
  while (start != std::string_view::npos) {
    std::size_t end = all.size();
    if (end - start > room) {
      // The last space within reach, or the one right after it; none: the name is too long.
      const std::size_t space = all.rfind(' ', start + room);
      if (space <= start || space == std::string_view::npos) {
        const std::size_t next = all.find(' ', start);
        start = next == std::string_view::npos ? next : all.find_first_not_of(' ', next);
        continue;
      }
      end = space;
    }
    send_names_command(
        toc, command,
        text::copy(all, static_cast<long>(start) + 1, static_cast<long>(end - start)));
    start = end == all.size() ? std::string_view::npos : all.find_first_not_of(' ', end);
  }
}

// A byte that continues a UTF-8 character: a cut before it would split that character.
bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes from `at` on that stand or fall together: an entity ("&amp;", "&#20013;") whole,
// any other byte alone. Once the text is escaped, every ampersand begins an entity.
std::size_t unit_length(std::string_view html, std::size_t at) {
  constexpr std::size_t kLongestEntity = 12;
  if (html[at] != '&') return 1;
  for (std::size_t n = 1; n < kLongestEntity && at + n < html.size(); ++n)
    if (html[at + n] == ';') return n + 1;
  return 1;
}

// The escaped text cut into runs whose quoted form takes at most `room` bytes each: after
// the last space that fits, or else after the last unit that fits (moved back off the middle
// of a UTF-8 character where it can be). No cut falls inside an entity, and none inside a
// quoting escape, which is made from one byte. Nothing when it would take more than `most`.
std::vector<std::string> cut_message(std::string_view html, std::size_t room, std::size_t most) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  do {
    if (pieces.size() == most) return {};
    std::size_t used = 0;
    std::size_t end = start;
    std::size_t after_space = std::string_view::npos;
    while (end < html.size()) {
      const std::size_t length = unit_length(html, end);
      std::size_t cost = 0;
      for (std::size_t i = end; i < end + length; ++i) cost += quoted_size(html[i]);
      if (used + cost > room) break;
      used += cost;
      if (html[end] == ' ') after_space = end + 1;
      end += length;
    }
    if (end < html.size()) {
      if (after_space != std::string_view::npos) {
        end = after_space;
      } else {
        constexpr std::size_t kLongestCharacter = 4;
        const std::size_t cut = end;
        while (end > start + 1 && cut - end < kLongestCharacter - 1 &&
               continues_character(html[end]))
          --end;
        if (continues_character(html[end])) end = cut;
      }
    }
    if (end == start && !html.empty()) return {};  // not even one unit fits
    pieces.push_back(
        text::copy(html, static_cast<long>(start) + 1, static_cast<long>(end - start)));
    start = end;
  } while (start < html.size());
  return pieces;
}

}  // namespace

bool screen_names_only(std::string_view names) {
  for (const char c : names) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != ' ') return false;
  }
  return true;
}

void add_buddies(toc_state& toc, std::string_view names) {
  send_with_names(toc, "toc_add_buddy", names);
}

void remove_buddies(toc_state& toc, std::string_view names) {
  send_with_names(toc, "toc_remove_buddy", names);
}

void permit_buddies(toc_state& toc, std::string_view names) {
  send_with_names(toc, "toc_add_permit", names);
}

void deny_buddies(toc_state& toc, std::string_view names) {
  send_with_names(toc, "toc_add_deny", names);
}

namespace {

// The commands of one text: `head`, each piece of the text quoted, `tail`; the text cut into
// as many as it needs, at most kMaxMessagePieces; none when it would take more.
std::vector<std::string> text_commands(const toc_state& toc, std::string_view head,
                                       std::string_view text, std::string_view tail) {
  constexpr std::size_t kQuotes = 2;
  const std::size_t fixed = head.size() + kQuotes + tail.size() + kNul;
  if (fixed >= kMaxTocCommand) return {};
  std::vector<std::string> commands;
  for (const std::string& piece :
       cut_message(for_server(toc, escape_html(text)), kMaxTocCommand - fixed, kMaxMessagePieces)) {
    std::string command(head);
    command.append(toc_quote(piece)).append(tail);
    commands.push_back(std::move(command));
  }
  return commands;
}

// The commands of one instant message.
std::vector<std::string> instant_message_commands(const toc_state& toc,
                                                  std::string_view screen_name,
                                                  std::string_view text, bool auto_response) {
  const std::optional<std::string> to = one_screen_name(screen_name);
  if (!to) return {};
  const std::string head = "toc_send_im " + *to + " ";
  // The bare word, as the protocol writes it: servers that read quoted arguments take it too.
  return text_commands(toc, head, text, auto_response ? " auto" : "");
}

}  // namespace

std::size_t send_instant_message(toc_state& toc, std::string_view screen_name,
                                 std::string_view text, bool auto_response) {
  const std::vector<std::string> commands =
      instant_message_commands(toc, screen_name, text, auto_response);
  for (const std::string& command : commands) toc_send_command(toc, command);
  return commands.size();
}

std::size_t queue_instant_message(toc_state& toc, std::string_view screen_name,
                                  std::string_view text) {
  const std::optional<std::string> to = one_screen_name(screen_name);
  if (!to) return 0;
  const std::string head = "toc_send_im " + *to + " ";
  return queue_text_commands(toc, head, text, "");
}

std::size_t queue_text_commands(toc_state& toc, std::string_view head, std::string_view text,
                                std::string_view tail) {
  std::vector<std::string> commands = text_commands(toc, head, text, tail);
  if (commands.empty()) return 0;
  const std::uint64_t line = toc_new_paced_line(toc);
  for (std::string& command : commands) toc_paced_send(toc, std::move(command), line);
  return commands.size();
}

std::size_t typed_characters(const toc_state& toc, std::string_view text) {
  if (!toc.text_in_utf8) return text.size();
  std::size_t n = 0;
  for (const char c : text)
    if (!continues_character(c)) ++n;
  return n;
}

bool set_away_message(toc_state& toc, std::string_view text) {
  const std::string command = "toc_set_away " + toc_quote(for_server(toc, escape_html(text)));
  if (command.size() + kNul > kMaxTocCommand) return false;
  toc.away_message = text;
  toc_send_command(toc, command);
  return true;
}

void clear_away_message(toc_state& toc) {
  toc.away_message.clear();
  toc_send_command(toc, "toc_set_away");
}

void warn_user(toc_state& toc, std::string_view screen_name, bool anonymous) {
  toc.warned_key = buddy_key(screen_name);
  toc_send_command(toc,
                   "toc_evil " + normalize_name(screen_name) + (anonymous ? " anon" : " norm"));
}

void send_profile(toc_state& toc) {
  if (toc.profile.empty()) return;
  const std::string_view head = "toc_set_info ";
  constexpr std::size_t kQuotes = 2;
  const std::string info = for_server(toc, toc.profile);
  // A profile too long for one command keeps what a long message's first piece would: cut
  // after a space where one fits, never inside an entity or a quoting escape.
  const std::vector<std::string> pieces =
      cut_message(info, kMaxTocCommand - head.size() - kQuotes - kNul, SIZE_MAX);
  if (pieces.empty()) return;
  toc_send_command(toc, std::string(head) + toc_quote(pieces.front()));
}

bool toc_set_login(toc_state& toc, std::string_view screen_name, std::string_view password) {
  std::optional<std::string> name = one_screen_name(screen_name);
  if (!name) return false;
  toc.login_name = std::move(*name);
  toc.login_shown = screen_name;
  text::wipe(toc.roasted_password);  // a replaced one is overwritten, not just freed
  toc.roasted_password = roast_password(password, toc.roasting_string);
  return true;
}

void toc_sign_on(toc_state& toc) {
  if (toc.toc_socket->active() || toc.toc_socket->connecting()) return;
  toc.toc_socket->open();
  // Until SIGN_ON; an open that fails at once has reported so already.
  if (toc.signon_timer && toc.toc_socket->connecting()) {
    toc.signon_timer->set_enabled(false);
    toc.signon_timer->set_interval(kSignOnTimeoutMs);
    toc.signon_timer->set_enabled(true);
  }
}

void toc_sign_off(toc_state& toc) {
  toc.last_end = toc_end::by_user;
  toc_teardown(toc);
}
