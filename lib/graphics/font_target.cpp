// font_target.cpp - where strings are drawn: the draw target and the draw
// state, as the renderer keeps them.
#include "graphics/font.h"

namespace ferro {

// Until the screen and renderer provide them, there is no target.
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

bool CurrentTextTarget(TextTarget *t) {
  if (g_override_set) {
    *t = g_override;
    return t->image != nullptr;
  }
  MemImg *img = DrawTargetImage();
  if (!img) return false;
  MemImg *screen = ScreenImage(-2);
  *t = TextTarget{img, 0, 0, 0, 0, img->width, img->height, 0, 0, 0xFFFFFF, screen ? screen->format : img->format};
  return true;
}

}  // namespace ferro
