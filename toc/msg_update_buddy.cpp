// UPDATE_BUDDY:<name>:<T|F>:<warning>:<signon time>:<idle minutes>:<user class>
#include <string>

#include "gateway/gateway.h"
#include "text/bytes.h"
#include "toc/buddies.h"
#include "toc/field_cutter.h"
#include "toc/server_messages.h"

void toc_on_update_buddy(TGateway& gw, const std::string& message) {
  field_cutter cut(text::drop_first(message, 13));  // "UPDATE_BUDDY:"
  const std::string name = cut.field();
  const std::string flag = text::copy(cut.rest(), 1, 1);
  cut.skip_past_colon();
  const std::string warning_level = cut.field();
  std::string signon_field = cut.field();
  const std::string idle_minutes = cut.field();
  const std::string user_class = cut.rest();

  // Some servers repeat the old sign-on time when a buddy signs off; an offline buddy's
  // time is "0" all the same, or the table would go on counting it as online.
  const bool offline = flag == "F";
  const std::string signon_time = offline ? std::string("0") : std::move(signon_field);

  const int index = find_buddy(gw, name);
  if (index == -1) {
    add_buddy(gw, name, warning_level, signon_time, idle_minutes, user_class);
    // A buddy first heard of as offline stays out of the channel.
    if (!offline) send_buddy_join(gw, name);
    return;
  }
  const bool was_online = buddy_online(gw.buddies[static_cast<std::size_t>(index)]);
  if (flag == "T" && !was_online)
    send_buddy_join(gw, name);
  else if (offline && was_online)
    send_buddy_part(gw, name);
  update_buddy(gw, index, name, warning_level, signon_time, idle_minutes, user_class);
}
