#pragma once
// What the user can ask of the TOC connection, in its own terms. Each builds, quotes and
// frames its command here. Screen names go to the server normalized, since a server may key
// its users by that form only; a list of names is the user's text, names separated by spaces.
// No command is longer than kMaxTocCommand: what would be is spread over several or refused.
#include <cstddef>
#include <string_view>

struct toc_state;

// The longest command a TOC server takes from a client, its NUL included. A longer one ends
// the connection.
inline constexpr std::size_t kMaxTocCommand = 2048;
// How many instant messages one typed message may become; a longer text is refused.
inline constexpr std::size_t kMaxMessagePieces = 4;

// Whether `names` can go into a command as they stand, where the server reads them unquoted:
// screen-name characters only (ASCII letters, digits and spaces). Any other byte could end a
// name or start another argument.
bool screen_names_only(std::string_view names);

void add_buddies(toc_state& toc, std::string_view names);
void remove_buddies(toc_state& toc, std::string_view names);
void permit_buddies(toc_state& toc, std::string_view names);
void deny_buddies(toc_state& toc, std::string_view names);
// The message text as the user wrote it, to one_screen_name of `screen_name` (a name that is
// none gets nothing: 0); `auto_response` marks an automatic answer. A text
// whose command would be too long goes as several instant messages, cut at a space where
// there is one. Returns how many: 0 when the text would take more than kMaxMessagePieces, and
// then nothing is sent. send_instant_message writes them at once (the automatic answer);
// queue_instant_message hands them to the pacing queue (toc/pacing.h), as one typed line.
std::size_t send_instant_message(toc_state& toc, std::string_view screen_name,
                                 std::string_view text, bool auto_response);
std::size_t queue_instant_message(toc_state& toc, std::string_view screen_name,
                                  std::string_view text);
// How many characters the user typed in `text`: in UTF-8 (text_in_utf8) one may take several
// bytes.
std::size_t typed_characters(const toc_state& toc, std::string_view text);
// The command `head` (its words and the space after them), the text as the user wrote it
// quoted as one argument, and `tail`: cut, escaped and converted as an instant message's text
// is, and handed to the pacing queue as one typed line. Returns how many commands it takes:
// 0 (and nothing queued) when it would take more than kMaxMessagePieces.
std::size_t queue_text_commands(toc_state& toc, std::string_view head, std::string_view text,
                                std::string_view tail);
// Keeps the away text as typed and tells the server; clear_away_message is back. A text that
// does not fit one command is refused (false): nothing is sent and the away state stays.
bool set_away_message(toc_state& toc, std::string_view text);
void clear_away_message(toc_state& toc);
// Warns the user (toc_evil), anonymously or not. The next UPDATE_BUDDY of that name that
// brings a new warning level is told as the server's answer.
void warn_user(toc_state& toc, std::string_view screen_name, bool anonymous);
// The profile (toc_set_info), its HTML as it stands, cut to fit one command; an empty profile
// sends nothing.
void send_profile(toc_state& toc);
// Keeps the screen name (one_screen_name of it, and as written for what the user reads) and
// the password, roasted, for the next sign-on; every copy of the plain password made here is
// wiped. A text that is no screen name is refused (false) and nothing changes.
bool toc_set_login(toc_state& toc, std::string_view screen_name, std::string_view password);
// Opens the connection; the sign-on exchange follows from the server's answers. Does
// nothing while connecting or connected.
void toc_sign_on(toc_state& toc);
// Ends the connection, whatever its state (toc_teardown).
void toc_sign_off(toc_state& toc);
