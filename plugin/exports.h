#pragma once
// The library's two entry points, as the host calls them.
#include <cstdint>

#include "plugin/callconv.h"

extern "C" {
// The host's events by name, each with its record (or nothing). 0 while no plug-in object
// exists.
GL_EXPORT std::int32_t GL_CDECL plugin_main(const char* event, void* data);
// The interface version of the plug-in; 0 while no plug-in object exists.
GL_EXPORT std::int32_t GL_CDECL plugin_version();
}

using TPluginMainFunc = std::int32_t(GL_CDECL*)(const char* event, void* data);
using TPluginVersionFunc = std::int32_t(GL_CDECL*)();
