// ERROR:<three-digit code>[:<argument>]
#include <string>
#include <string_view>

#include "text/bytes.h"
#include "toc/connection.h"
#include "toc/events.h"
#include "toc/rooms.h"
#include "toc/server_messages.h"
#include "toc/toc_state.h"

namespace {

struct error_text {
  int code;
  std::string_view text;
};

constexpr error_text kErrorTexts[] = {
    {901, "Not currently available."},
    {902, "Warning of user not currently available"},
    {903, "A message has been dropped, you are exceeding the server speed limit"},
    {950, "Chat in channel is unavailable."},
    {960, "You are sending message too fast to user"},
    {961, "You missed an im from user because it was too big."},
    {962, "You missed an im from user because it was sent too fast."},
    {970, "Failure"},
    {971, "Too many matches"},
    {972, "Need more qualifiers"},
    {973, "Dir service temporarily unavailable"},
    {974, "Email lookup restricted"},
    {975, "Keyword Ignored"},
    {976, "No Keywords"},
    {977, "Language not supported"},
    {978, "Country not supported"},
    {979, "Failure unknown"},
    {980, "Incorrect name and/or password."},
    {981, "Service is temporarily unavailable."},
    {982, "Your warning level is currently too high to sign on."},
    {983,
     "You have been connecting and disconnecting too frequently.  Please wait at least 10 "
     "minutes and try again."},
    {989, "An unknown signon error has occured."},
};

// Codes above this one are sign-on errors: the server will not have us.
constexpr int kLastNonFatal = 979;

// The three characters after "ERROR:" as a number; 0 unless they are three decimal digits.
int error_code(const std::string& message) {
  const std::string digits = text::copy(message, 7, 3);
  if (digits.size() != 3) return 0;
  int code = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  return code;
}

std::string_view error_text_of(int code) {
  for (const auto& entry : kErrorTexts)
    if (entry.code == code) return entry.text;
  return {};
}

}  // namespace

void toc_on_error_message(toc_state& toc, const std::string& message) {
  const int code = error_code(message);
  const std::string shown = "ERROR: " + text::drop_first(message, 6);
  const std::string told = "TOC Error: [" + shown + "] " + std::string(error_text_of(code));

  if (code == 901) {
    // ERROR: 901:<name>: the buddy the user wrote to, who is told where the user wrote.
    std::string name = text::erase(shown, 1, text::pos(":", shown));
    name = text::erase(name, 1, text::pos(":", name));
    if (toc.callbacks.buddy_unavailable) {
      toc.callbacks.buddy_unavailable(name, told);
    } else {
      toc_events::notice(toc, told);
    }
  } else {
    toc_events::notice(toc, told);
  }

  // ERROR: 950:<room>: a room that cannot be joined.
  if (code == 950) {
    std::string room = text::erase(shown, 1, text::pos(":", shown));
    room = text::erase(room, 1, text::pos(":", room));
    toc_on_chat_refused(toc, room);
  }

  if (code > kLastNonFatal && toc.toc_socket->active()) {
    toc.last_end = toc_end::signon_refused;
    toc.last_end_code = code;
    toc_close_socket(toc);
  }
}
