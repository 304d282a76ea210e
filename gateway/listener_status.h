#pragma once
// The IRC listener as the user meets it. Opening it can fail (another program holds the port,
// the port is out of range, the user may not bind it); a windowed host shows no error report,
// so the page's status line and a tray alert say why instead, and the line keeps saying it
// until an open works or the switch goes off. Whatever status the gateway reports meanwhile is
// kept and comes back then.
#include <string>
#include <string_view>

#include "platform/socket_errors.h"

struct TGateway;

// What the page's status line shows.
struct status_line_state {
  // The last status the gateway reported, or the page's first text.
  std::string status;
  // Why the listener is closed although the switch is on; empty while that is not so.
  std::string listener_failure;

  const std::string& shown() const { return listener_failure.empty() ? status : listener_failure; }
};

// "Port 6667 is taken by another program" for an open refused with `code`, in the backend's
// `terms`; another refusal gives the port and the error table's words.
std::string listener_failure_text(int port, int code,
                                  const platform::ErrorTerms& terms = platform::winsock_terms());

// Opens the IRC listener on the port it has. A refusal goes no further: the status line shows
// why and, with "Systray Alerts" ticked, a tray alert says it. An open that works clears an
// earlier refusal.
void open_irc_listener(TGateway& gw);
// The switch went off: a refusal no longer stands.
void clear_listener_failure(TGateway& gw);
// After a Save: a listener that could not open takes the saved local port and tries again.
void retry_listener_after_save(TGateway& gw);

// A status the gateway reports (a status topic): kept, and shown unless a refusal is shown.
void note_status(TGateway& gw, std::string_view text);
