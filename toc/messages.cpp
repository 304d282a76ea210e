#include "toc/messages.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "toc/connection.h"
#include "toc/events.h"
#include "toc/flap.h"
#include "toc/server_messages.h"
#include "toc/toc_state.h"

namespace {

bool starts_with(const std::string& message, std::string_view prefix) {
  return message.compare(0, prefix.size(), prefix) == 0;
}

// The server's messages by prefix, tested in this order; the first match wins.
void dispatch_data(toc_state& toc, const flap_frame& frame) {
  const std::string message = flap_message_text(frame);
  if (starts_with(message, "UPDATE_BUDDY:"))
    toc_on_update_buddy(toc, message);
  else if (starts_with(message, "IM_IN:"))
    toc_on_im_in(toc, message);
  else if (starts_with(message, "NICK:"))
    toc_on_nick(toc, message);
  else if (starts_with(message, "PAUSE"))
    toc_on_pause(toc);
  else if (starts_with(message, "SIGN_ON:"))
    toc_on_sign_on(toc);
  else if (starts_with(message, "CONFIG:"))
    toc_on_config(toc, message);
  else if (starts_with(message, "CHAT_IN:"))
    toc_on_chat_in(toc, message);
  else if (starts_with(message, "CHAT_UPDATE_BUDDY:"))
    toc_on_chat_update_buddy(toc, message);
  else if (starts_with(message, "CHAT_JOIN:"))
    toc_on_chat_join(toc, message);
  else if (starts_with(message, "CHAT_INVITE:"))
    toc_on_chat_invite(toc, message);
  else if (starts_with(message, "CHAT_LEFT:"))
    toc_on_chat_left(toc, message);
  else if (starts_with(message, "ERROR:"))
    toc_on_error_message(toc, message);
  else if (starts_with(message, "EVILED:"))
    toc_on_eviled(toc, message);
  else
    toc_on_unknown_frame(toc, frame, message);
}

// Marks the read loop as running for as long as it runs, however it ends.
class ReadingScope {
 public:
  explicit ReadingScope(toc_state& toc) : toc_(toc) { toc_.toc_reading = true; }
  ~ReadingScope() { toc_.toc_reading = false; }
  ReadingScope(const ReadingScope&) = delete;
  ReadingScope& operator=(const ReadingScope&) = delete;

 private:
  toc_state& toc_;
};

}  // namespace

void toc_read_handler(toc_state& toc) {
  toc.toc_buffer.append(toc.toc_socket->receive_all());
  // A read delivered while the loop below lets messages run: its bytes are queued behind the
  // frames the loop has still to handle, and that loop handles them too, in order.
  if (toc.toc_reading) return;
  ReadingScope reading(toc);

  for (;;) {
    toc_events::let_run(toc);
    // Frames not handled yet when the host stops the plug-in are dropped with it.
    if (toc.platform->stopping()) {
      toc.toc_buffer.clear();
      return;
    }
    // Each frame leaves the buffer before it is handled (docs/ARCHITECTURE.md, rules 1 and 2).
    auto frame = take_flap_frame(toc.toc_buffer);
    if (!frame) return;
    if (toc.platform->traffic_watched())
      toc.platform->watch_toc_frame(
          true, frame->type, frame->seq,
          frame->type == flap::kData ? flap_message_text(*frame) : std::string());
    const std::uint32_t epoch = toc.toc_epoch;
    toc_events::let_run(toc);
    // A teardown in between ends the connection this frame came on: the frame goes with it.
    // Whatever the buffer holds now came on a later connection, and is handled as usual.
    if (!toc_events::ended(toc, epoch)) {
      switch (frame->type) {
        case flap::kSignon:
          toc_signon_answer(toc);
          break;
        case flap::kData:
          dispatch_data(toc, *frame);
          break;
        case flap::kSignoff:
          toc.last_end = toc_end::signed_off;
          // The server's goodbye, with no reason given (another sign-on with this screen
          // name, say): told as the server's close it is, before the teardown's lines.
          if (toc.toc_socket->active()) {
            toc_events::notice(toc, kServerClosedNotice);
            toc_close_socket(toc);
          }
          toc.toc_buffer.clear();
          return;
        default:
          break;  // keep-alives and the like
      }
      toc_events::let_run(toc);
    }
    if (toc.toc_buffer.empty()) return;
  }
}

void auto_reply_timer_fired(toc_state& toc) { toc.auto_reply_timer->set_enabled(false); }
