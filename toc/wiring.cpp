#include "toc/wiring.h"

#include "gateway/gateway.h"
#include "toc/connection.h"
#include "toc/messages.h"

void attach_toc_handlers(TGateway& gw) {
  TGateway* g = &gw;
  gw.toc_socket->on_connect = [g] { toc_on_connect(*g); };
  gw.toc_socket->on_read = [g] { toc_read_handler(*g); };
  gw.toc_socket->on_disconnect = [g] { toc_on_disconnect(*g); };
  gw.toc_socket->on_error = [g](int& code) { toc_on_error(*g, code); };
  gw.init_done_timer->on_timer = [g] { toc_init_done_fired(*g); };
  gw.auto_reply_timer->on_timer = [g] { auto_reply_timer_fired(*g); };
}
