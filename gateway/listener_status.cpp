#include "gateway/listener_status.h"

#include <string>

#include "gateway/gateway.h"
#include "gateway/settings.h"
#include "platform/socket_errors.h"
#include "platform/sockets.h"
#include "plugin/alerts.h"

namespace {

constexpr int kHighestPort = 65535;

void show(TGateway& gw) {
  if (gw.page.StatusLabel) gw.page.StatusLabel->set_text(gw.status_line.shown());
}

void alert(TGateway& gw, const std::string& text) {
  if (gw.config.tray_alerts) RaiseTrayAlert("Gate-link", text);
}

}  // namespace

std::string listener_failure_text(int port, int code, const platform::ErrorTerms& terms) {
  const std::string what = "Port " + std::to_string(port);
  // The text has to fit the status line beside the switch: a few words only.
  if (port < 0 || port > kHighestPort) return what + " is out of range";
  if (terms.means(code, platform::socket_condition::address_in_use))
    return what + " is taken by another program";
  const std::string_view words = terms.text(code);
  if (words.empty()) return what + ": socket error " + std::to_string(terms.winsock_number(code));
  return what + ": " + std::string(words);
}

void open_irc_listener(TGateway& gw) {
  platform::ListenSocket& listener = *gw.irc.irc_listener;
  try {
    listener.open();
  } catch (const platform::SocketError& error) {
    gw.status_line.listener_failure =
        listener_failure_text(listener.port(), error.code(), gw.platform->error_terms());
    show(gw);
    alert(gw, gw.status_line.listener_failure);
    return;
  }
  clear_listener_failure(gw);
}

void clear_listener_failure(TGateway& gw) {
  if (gw.status_line.listener_failure.empty()) return;
  gw.status_line.listener_failure.clear();
  show(gw);
}

void retry_listener_after_save(TGateway& gw) {
  if (gw.status_line.listener_failure.empty() || gw.irc.irc_listener->is_open()) return;
  // As a load applies it: a text that is not a number gives the default port.
  const int port = settings::parse_int(gw.config.irc_port).value_or(settings::kDefaultLocalPort);
  gw.irc.irc_listener->set_port(port);
  open_irc_listener(gw);
}

void note_status(TGateway& gw, std::string_view text) {
  gw.status_line.status = std::string(text);
  show(gw);
}
