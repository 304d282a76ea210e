#pragma once
// What the user can ask of the TOC connection, in its own terms. Each builds, quotes and
// frames its command here; a list of names is the user's text as typed, names separated by
// spaces, and goes to the server as it stands.
#include <string_view>

struct toc_state;

// Whether `names` can go into a command as they stand, where the server reads them unquoted:
// screen-name characters only (ASCII letters, digits and spaces). Any other byte could end a
// name or start another argument.
bool screen_names_only(std::string_view names);

void add_buddies(toc_state& toc, std::string_view names);
void remove_buddies(toc_state& toc, std::string_view names);
void permit_buddies(toc_state& toc, std::string_view names);
void deny_buddies(toc_state& toc, std::string_view names);
// The message text as the user wrote it; `auto_response` marks an automatic answer.
void send_instant_message(toc_state& toc, std::string_view screen_name, std::string_view text,
                 bool auto_response);
// Keeps the away text as typed and tells the server; clear_away_message is back.
void set_away_message(toc_state& toc, std::string_view text);
void clear_away_message(toc_state& toc);
// Keeps the screen name (normalised) and the password, roasted, for the next sign-on; every
// copy of the plain password made here is wiped.
void toc_set_login(toc_state& toc, std::string_view screen_name, std::string_view password);
// Opens the connection; the sign-on exchange follows from the server's answers. Does
// nothing while connecting or connected.
void toc_sign_on(toc_state& toc);
// Ends the connection, whatever its state (toc_teardown).
void toc_sign_off(toc_state& toc);
