// sdl_internal.h - shared between the SDL back-end's files.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

namespace ferro::plat {

// The library key code (0..255) of an SDL scancode; 0 when it has none.
int SdlKeyCode(SDL_Scancode scancode);
// Pads plugged in or pulled out, as platform events. False when the event
// is not one of those.
bool SdlTranslatePadEvent(const SDL_Event &e, Event *event);

}  // namespace ferro::plat
