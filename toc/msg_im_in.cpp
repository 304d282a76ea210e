// IM_IN:<sender>:<T|F>:<message, colons and all>
#include <string>
#include <string_view>

#include "text/bytes.h"
#include "text/charset.h"
#include "text/html2text.h"
#include "toc/commands.h"
#include "toc/encoding.h"
#include "toc/events.h"
#include "toc/field_cutter.h"
#include "toc/server_messages.h"
#include "toc/toc_state.h"

namespace {

// While away, the first message in a while gets the away text back, marked as automatic.
void auto_reply(toc_state& toc, const std::string& sender) {
  if (toc.away_message.empty() || toc.auto_reply_timer->enabled()) return;
  // The sender's name goes into the command: a name the server sent with other bytes in it
  // could end it or add arguments of its own.
  if (!one_screen_name(sender)) {
    toc_events::notice(toc,
                       "Not answered with the away message: \"" + sender + "\" is no screen name.");
    return;
  }
  toc.auto_reply_timer->set_enabled(true);
  send_instant_message(toc, sender, toc.away_message, true);
}

}  // namespace

void toc_on_im_in(toc_state& toc, const std::string& message) {
  field_cutter cut(text::drop_first(message, 6));  // "IM_IN:"
  const std::string sender = cut.field();
  const std::string flag = cut.take(1);
  cut.take(1);  // the colon after the flag

  const std::string body =
      toc.text_in_utf8 ? html_to_utf8_text(cut.rest()) : html_to_text(cut.rest());
  toc_events::report(toc.callbacks.im_received, sender, body, flag == "T");

  auto_reply(toc, sender);
}
