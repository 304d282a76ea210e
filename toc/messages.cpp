#include "toc/messages.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "gateway/gateway.h"
#include "toc/connection.h"
#include "toc/events.h"
#include "toc/flap.h"
#include "toc/server_messages.h"

namespace {

bool starts_with(const std::string& message, std::string_view prefix) {
  return message.compare(0, prefix.size(), prefix) == 0;
}

// The server's messages by prefix, tested in this order; the first match wins.
void dispatch_data(TGateway& gw, const flap_frame& frame) {
  const std::string message = flap_message_text(frame);
  if (starts_with(message, "UPDATE_BUDDY:"))
    toc_on_update_buddy(gw, message);
  else if (starts_with(message, "IM_IN:"))
    toc_on_im_in(gw, message);
  else if (starts_with(message, "NICK:"))
    toc_on_nick(gw, message);
  else if (starts_with(message, "PAUSE"))
    toc_on_pause(gw);
  else if (starts_with(message, "SIGN_ON:"))
    toc_on_sign_on(gw);
  else if (starts_with(message, "CONFIG:"))
    toc_on_config(gw, message);
  else if (starts_with(message, "ERROR:"))
    toc_on_error_message(gw, message);
  else
    toc_on_unknown_frame(gw, frame, message);
}

// Marks the read loop as running for as long as it runs, however it ends.
class ReadingScope {
 public:
  explicit ReadingScope(TGateway& gw) : gw_(gw) { gw_.toc_reading = true; }
  ~ReadingScope() { gw_.toc_reading = false; }
  ReadingScope(const ReadingScope&) = delete;
  ReadingScope& operator=(const ReadingScope&) = delete;

 private:
  TGateway& gw_;
};

}  // namespace

void toc_read_handler(TGateway& gw) {
  gw.toc_buffer.append(gw.toc_socket->receive_all());
  // A read delivered while the loop below lets messages run: its bytes are queued behind the
  // frames the loop has still to handle, and that loop handles them too, in order.
  if (gw.toc_reading) return;
  ReadingScope reading(gw);

  for (;;) {
    toc_events::let_run(gw);
    // Each frame leaves the buffer before it is handled; nothing here refers into the buffer
    // across a point where messages run.
    auto frame = take_flap_frame(gw.toc_buffer);
    if (!frame) return;
    const std::uint32_t epoch = gw.toc_epoch;
    toc_events::let_run(gw);
    // A teardown in between ends the connection this frame came on: the frame goes with it.
    // Whatever the buffer holds now came on a later connection, and is handled as usual.
    if (!toc_events::ended(gw, epoch)) {
      switch (frame->type) {
        case flap::kSignon:
          toc_signon_answer(gw);
          break;
        case flap::kData:
          dispatch_data(gw, *frame);
          break;
        case flap::kSignoff:
          if (gw.toc_socket->active()) gw.toc_socket->close();
          gw.toc_buffer.clear();
          return;
        default:
          break;  // keep-alives and the like
      }
      toc_events::let_run(gw);
    }
    if (gw.toc_buffer.empty()) return;
  }
}

void auto_reply_timer_fired(TGateway& gw) { gw.auto_reply_timer->set_enabled(false); }
