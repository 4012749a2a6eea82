// headless_internal.h - shared between the headless back-end's files.
#pragma once

#include "platform/platform.h"

namespace ferro::headless {

// Queues a platform event as if the window system had sent it.
void PushPlatformEvent(plat::EventType type, int code, int pad);

}  // namespace ferro::headless
