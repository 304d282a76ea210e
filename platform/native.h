#pragma once
// The backend of the system the library was built for (posix on Linux, win32 on Windows): one
// process-wide instance, made on first use.
#include "platform/platform.h"

namespace platform {

Platform& native_platform();

}  // namespace platform
