#pragma once
// The life of one TOC connection: connect, sign-on, SIGN_ON / NICK, the delayed
// toc_init_done, and the one teardown every way of ending the connection comes down to.
#include <cstdint>
#include <string>
#include <string_view>

struct toc_state;

// Socket handlers (attached at start-up).
void toc_on_connect(toc_state& toc);
void toc_on_disconnect(toc_state& toc);
void toc_on_error(toc_state& toc, int& code);
// init_done_timer's handler.
void toc_init_done_fired(toc_state& toc);

// Called by the read handler.
void toc_signon_answer(toc_state& toc);
void toc_on_sign_on(toc_state& toc);
void toc_on_nick(toc_state& toc, const std::string& message);

// The longest a connection may take from its opening to SIGN_ON. A TOC server answers FLAPON
// at once and a sign-on within a few seconds, even through a slow authorizer; a server that
// has said nothing after 30 s (one that accepts and never answers, or a connect the network
// never completes) is not going to, and the user is better told so than left "connecting".
// Long enough, too, for a TCP connect that needs its retransmissions (3 s, 6 s ... on most
// systems) to still get through.
inline constexpr std::uint32_t kSignOnTimeoutMs = 30'000;
inline constexpr std::string_view kSignOnTimeoutNotice =
    "The TOC server did not answer within 30 s.";
// signon_timer's handler.
void toc_signon_timed_out(toc_state& toc);

// Told when the server ends the connection without a word of why.
inline constexpr std::string_view kServerClosedNotice = "The TOC server closed the connection.";

// Closes an open socket from this side (its disconnect handling runs nested, as the
// program's own close) or abandons an open under way. Every close by the program goes here.
void toc_close_socket(toc_state& toc);

// Clears the sign-on, empties the buffer, closes an active socket (its disconnect handling
// runs nested) and reports every online buddy signed off as it empties the buddy table.
void toc_teardown(toc_state& toc);
