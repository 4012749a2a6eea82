// font_target.cpp - where strings are drawn: the draw target and the draw
// state, as the renderer keeps them.
#include "graphics/font.h"

namespace ferro {

// Stand-ins until the screen and the renderer land (others link against
// these seams too).
__attribute__((weak)) MemImg *DrawTargetImage() { return nullptr; }
__attribute__((weak)) MemImg *ScreenImage(int) { return nullptr; }

namespace {
bool g_override_set = false;
TextTarget g_override;
}  // namespace

void SetTextTargetOverride(const TextTarget *target) {
  g_override_set = target != nullptr;
  if (target) g_override = *target;
}

int CurrentTextTarget(TextTarget *t) {
  if (g_override_set) {
    *t = g_override;
    return t->raster.pixels ? 1 : -1;
  }
  return -1;
}

void FinishTextDraw() {}

}  // namespace ferro
