#pragma once
#include <cstdint>

struct TGateway;

// Waits more than `ms` milliseconds of tick count while the thread keeps processing its
// messages: every event that falls due meanwhile is handled before it returns. It sleeps
// between messages instead of spinning.
void pumped_wait(TGateway& gw, std::uint32_t ms);
