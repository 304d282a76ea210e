#pragma once
// The host's side of the plug-in's requests: what a messenger answers, and the tray alerts
// shown as lines on standard error.
#include <cstdint>

#include "plugin/callconv.h"

namespace host {

// The host callback handed over with "load".
std::int32_t GL_CDECL host_callback(const char* guid, const char* request, void* data);

}  // namespace host
