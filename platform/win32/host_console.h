#pragma once
// The host program's console control handler, as the system calls it on a thread of its own:
// Ctrl-C, Ctrl-Break and closing the console become a stop message for the message loop's
// thread. For closing the console it then waits, a few seconds at most, until the loop's
// program has finished, because the system ends the process when the handler returns. Other
// events are left to the next handler (result 0). Needs a live host MessageLoop.
namespace platform::host {

constexpr unsigned long kConsoleCloseWaitMs = 4000;

int on_console_event(unsigned long kind);

}  // namespace platform::host
