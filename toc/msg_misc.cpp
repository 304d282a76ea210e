// PAUSE, and whatever the server sends that this gateway does not know.
#include <string>

#include "toc/encoding.h"
#include "toc/events.h"
#include "toc/flap.h"
#include "toc/server_messages.h"
#include "toc/toc_state.h"

void toc_on_pause(toc_state& toc) {
  toc.toc_paused = true;
  toc_events::notice(toc, "Got server PAUSE, storing TOC data and waiting for SIGN_ON...");
}

void toc_on_unknown_frame(toc_state& toc, const flap_frame& frame, const std::string& message) {
  toc_events::notice(toc, "Recieved unknown frame: SEQ: " + std::to_string(frame.seq) +
                              " Type: " + std::to_string(frame.type) +
                              " Size: " + std::to_string(frame.length) + " Data:\"" +
                              escape_controls(message) + "\"");
}
