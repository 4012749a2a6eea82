// keys_sdl.cpp - SDL scancodes to the library's key codes, and pads.
// (Placeholder with the game's keys; the input module completes it.)
#include "platform/sdl/sdl_internal.h"

namespace ferro::plat {

int SdlKeyCode(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_Z: return 0x2C;
    case SDL_SCANCODE_X: return 0x2D;
    case SDL_SCANCODE_C: return 0x2E;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_UP: return 0xC8;
    case SDL_SCANCODE_DOWN: return 0xD0;
    case SDL_SCANCODE_LEFT: return 0xCB;
    case SDL_SCANCODE_RIGHT: return 0xCD;
    default: return 0;
  }
}

void SdlStartPadEvents() {}
bool SdlTranslatePadEvent(const SDL_Event &, Event *) { return false; }

}  // namespace ferro::plat
