#pragma once
// The IRC client's read handler: cuts the received bytes into lines and acts on each.
#include <cstdint>
#include <string>

namespace platform {
class ServerConnection;
}
struct TGateway;

// The listener's client-read handler. Appends what waits on the connection to irc_buffer and
// handles every complete line; lets messages run at the top of each line and while pacing
// instant messages, so it may be entered again meanwhile.
void irc_read_handler(TGateway& gw, platform::ServerConnection& connection);

// The wait after the n-th instant message of one read event, the counter starting at -2:
// 1000, 500, 1000, 2500, 5000 ... ms.
std::uint32_t instant_message_pacing_ms(std::int64_t send_counter);
