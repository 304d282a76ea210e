#include "toc/wiring.h"

#include "toc/connection.h"
#include "toc/idle.h"
#include "toc/messages.h"
#include "toc/pacing.h"
#include "toc/toc_state.h"

void attach_toc_handlers(toc_state& toc) {
  toc_state* t = &toc;
  toc.toc_socket->on_connect = [t] { toc_on_connect(*t); };
  toc.toc_socket->on_read = [t] { toc_read_handler(*t); };
  toc.toc_socket->on_disconnect = [t] { toc_on_disconnect(*t); };
  toc.toc_socket->on_error = [t](int& code) { toc_on_error(*t, code); };
  toc.init_done_timer->on_timer = [t] { toc_init_done_fired(*t); };
  toc.auto_reply_timer->on_timer = [t] { auto_reply_timer_fired(*t); };
  if (toc.signon_timer) toc.signon_timer->on_timer = [t] { toc_signon_timed_out(*t); };
  if (toc.pacing_timer) toc.pacing_timer->on_timer = [t] { toc_pacing_fired(*t); };
  if (toc.idle_timer) toc.idle_timer->on_timer = [t] { idle_timer_fired(*t); };
}
