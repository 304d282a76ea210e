#include "plugin/exports.h"

#include "plugin/plugin.h"

extern "C" GL_EXPORT std::int32_t GL_CDECL plugin_main(const char* event, void* data) {
  if (!plugin_instance) return 0;
  return guarded_entry([&] { return plugin_instance->HandleEvent(event, data); });
}

extern "C" GL_EXPORT std::int32_t GL_CDECL plugin_version() {
  if (!plugin_instance) return 0;
  return plugin_instance->version;
}
