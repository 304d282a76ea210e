#pragma once
// The user's idle time as the server shows it to others: after idle_after_minutes without a
// line typed, toc_set_idle with the seconds since; the next typed line sets it back to 0.
// Counted from the sign-on or the last typed line, whichever came later. Independent of away.
#include <cstdint>

struct toc_state;

// The longest idle_after_minutes the timer can count (its interval is in milliseconds).
inline constexpr std::uint32_t kMaxIdleMinutes = 0xFFFFFFFFu / 60000u;

// A sign-on (also one that resumes a paused connection): the count starts here.
void idle_signed_on(toc_state& toc);
// A line the user typed.
void idle_user_typed(toc_state& toc);
// idle_timer's handler.
void idle_timer_fired(toc_state& toc);
// The connection ended: nothing more is counted for it.
void idle_signed_off(toc_state& toc);
