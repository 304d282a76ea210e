#include "toc/commands.h"

#include <string>

#include "text/bytes.h"
#include "toc/connection.h"
#include "toc/encoding.h"
#include "toc/flap.h"
#include "toc/toc_state.h"

namespace {

void send_with_names(toc_state& toc, std::string_view command, std::string_view names) {
  std::string line;
  line.reserve(command.size() + 1 + names.size());
  line.append(command).append(" ").append(names);
  toc_send_command(toc, line);
}

}  // namespace

bool screen_names_only(std::string_view names) {
  for (const char c : names) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != ' ') return false;
  }
  return true;
}

void add_buddies(toc_state& toc, std::string_view names) {
  send_with_names(toc, "toc_add_buddy", names);
}

void remove_buddies(toc_state& toc, std::string_view names) {
  send_with_names(toc, "toc_remove_buddy", names);
}

void permit_buddies(toc_state& toc, std::string_view names) {
  send_with_names(toc, "toc_add_permit", names);
}

void deny_buddies(toc_state& toc, std::string_view names) {
  send_with_names(toc, "toc_add_deny", names);
}

void send_instant_message(toc_state& toc, std::string_view screen_name, std::string_view text,
                 bool auto_response) {
  std::string command = "toc_send_im ";
  command.append(screen_name).append(" ").append(toc_quote(text));
  if (auto_response) command.append(" \"auto\"");
  toc_send_command(toc, command);
}

void set_away_message(toc_state& toc, std::string_view text) {
  toc.away_message = text;
  toc_send_command(toc, "toc_set_away " + toc_quote(toc.away_message));
}

void clear_away_message(toc_state& toc) {
  toc.away_message.clear();
  toc_send_command(toc, "toc_set_away");
}

void toc_set_login(toc_state& toc, std::string_view screen_name, std::string_view password) {
  toc.login_name = normalize_name(screen_name);
  text::wipe(toc.roasted_password);  // a replaced one is overwritten, not just freed
  toc.roasted_password = roast_password(password, toc.roasting_string);
}

void toc_sign_on(toc_state& toc) { toc.toc_socket->open(); }

void toc_sign_off(toc_state& toc) {
  toc.last_end = toc_end::by_user;
  toc_teardown(toc);
}
