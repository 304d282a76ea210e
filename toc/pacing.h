#pragma once
// The one queue of commands the user typed (instant messages, and whatever else must not
// flood the server): each goes when the pause after the one before is over. The first pauses
// of a burst are 1000, 500, 1000 and 2500 ms, then 5000 ms each: a burst of three leaves at
// 0, 1.0 and 1.5 s, and no command ever waits more than 5 s behind the one before it. What
// counts is the queue, not how the client's bytes were cut into reads: a command that comes
// while others wait joins their burst, and one that comes to an idle queue (the last pause
// over, nothing waiting) goes at once and begins a new burst.
#include <cstddef>
#include <cstdint>
#include <string>

struct toc_state;

// The longest pause between two commands of a burst.
inline constexpr std::uint32_t kLongestPacingMs = 5000;

// The pause after the n-th command of a burst (n from 1).
std::uint32_t pacing_pause_ms(int n);

// A number for the pieces of one typed line, so that what is dropped is counted in lines.
std::uint64_t toc_new_paced_line(toc_state& toc);
// Queues a command (without its NUL); it goes at once when the queue is idle.
void toc_paced_send(toc_state& toc, std::string command, std::uint64_t line);
// pacing_timer's handler: the pause is over.
void toc_pacing_fired(toc_state& toc);
// Forgets everything still waiting (the connection has ended) and returns how many typed
// lines lost at least one piece.
std::size_t toc_pacing_drop(toc_state& toc);
