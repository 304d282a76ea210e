// UPDATE_BUDDY:<name>:<T|F>:<warning>:<signon time>:<idle minutes>:<user class>
#include <string>

#include "text/bytes.h"
#include "toc/buddies.h"
#include "toc/events.h"
#include "toc/field_cutter.h"
#include "toc/server_messages.h"
#include "toc/toc_state.h"

namespace {

// After a warning the user gave, the warned buddy's new level is the server's answer to it.
void tell_warning_answer(toc_state& toc, const std::string& name, const std::string& before,
                         const std::string& now) {
  if (toc.warned_key.empty() || now == before || buddy_key(name) != toc.warned_key) return;
  toc.warned_key.clear();
  toc_events::notice(toc, "The warning level of " + name + " is now " + now + "%.");
}

}  // namespace

void toc_on_update_buddy(toc_state& toc, const std::string& message) {
  field_cutter cut(text::drop_first(message, 13));  // "UPDATE_BUDDY:"
  const std::string name = cut.field();
  const std::string flag = text::copy(cut.rest(), 1, 1);
  cut.skip_past_colon();
  const std::string warning_level = cut.field();
  std::string signon_field = cut.field();
  const std::string idle_minutes = cut.field();
  const std::string user_class = cut.rest();

  // Some servers repeat the old sign-on time when a buddy signs off; an offline buddy's
  // time is "0" all the same. The flag says who is online, whatever the time says (some
  // servers send 0 for a buddy online); a flag that is neither T nor F leaves it to the time.
  const bool offline = flag == "F";
  const std::string signon_time = offline ? std::string("0") : std::move(signon_field);
  const bool online = flag == "T" || (!offline && signon_time != "0");

  // The client is shown exactly the changes of what the table counts as online, so every
  // JOIN has its PART.
  const int index = find_buddy(toc, name);
  if (index == -1) {
    add_buddy(toc, name, warning_level, signon_time, idle_minutes, user_class, online);
    if (online) toc_events::report(toc.callbacks.buddy_signed_on, name);
    return;
  }
  const bool was_online = buddy_online(toc.buddies[static_cast<std::size_t>(index)]);
  tell_warning_answer(toc, name, toc.buddies[static_cast<std::size_t>(index)].warning_level,
                      warning_level);
  if (online && !was_online)
    toc_events::report(toc.callbacks.buddy_signed_on, name);
  else if (!online && was_online)
    toc_events::report(toc.callbacks.buddy_signed_off, name);
  update_buddy(toc, index, name, warning_level, signon_time, idle_minutes, user_class, online);
}
