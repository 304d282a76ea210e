// EVILED:<new warning level>:<who warned; empty for an anonymous warning>
#include <string>

#include "text/bytes.h"
#include "toc/events.h"
#include "toc/field_cutter.h"
#include "toc/server_messages.h"
#include "toc/toc_state.h"

void toc_on_eviled(toc_state& toc, const std::string& message) {
  field_cutter cut(text::drop_first(message, 7));  // "EVILED:"
  // Without a second colon the whole rest is the level, and nobody is named.
  const bool named = text::pos(":", cut.rest()) > 0;
  const std::string level = named ? cut.field() : cut.rest();
  const std::string by = named ? cut.rest() : std::string();
  const std::string who =
      by.empty() ? std::string("You were warned anonymously.") : "You were warned by " + by + ".";
  toc_events::notice(toc, who + " Your warning level is now " + level + "%.");
}
