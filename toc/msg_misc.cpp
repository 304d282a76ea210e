// PAUSE, and whatever the server sends that this gateway does not know.
#include <string>

#include "gateway/gateway.h"
#include "irc/output.h"
#include "toc/encoding.h"
#include "toc/flap.h"
#include "toc/server_messages.h"

void toc_on_pause(TGateway& gw) {
  gw.toc_paused = true;
  send_notice(gw, "Got server PAUSE, storing TOC data and waiting for SIGN_ON...");
}

void toc_on_unknown_frame(TGateway& gw, const flap_frame& frame, const std::string& message) {
  send_notice(gw, "Recieved unknown frame: SEQ: " + std::to_string(frame.seq) +
                      " Type: " + std::to_string(frame.type) +
                      " Size: " + std::to_string(frame.length) + " Data:\"" +
                      escape_controls(message) + "\"");
}
