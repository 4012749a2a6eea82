// font_target.cpp - where strings are drawn: the renderer's draw target and
// draw state.
#include "core/library.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/screen.h"

namespace ferro {

namespace {
bool g_override_set = false;
TextTarget g_override;
}  // namespace

void SetTextTargetOverride(const TextTarget *target) {
  g_override_set = target != nullptr;
  if (target) g_override = *target;
}

// With an override set, *t is a copy of it and the result is 1 if it has pixels, else -1.
// Otherwise *t is built from the current raster target and draw state, giving 1. Without a raster
// target it gives 0 if a draw target image exists, or -1.
int CurrentTextTarget(TextTarget *t) {
  if (g_override_set) {
    *t = g_override;
    return t->raster.pixels ? 1 : -1;
  }
  *t = TextTarget{};
  if (!CurrentRasterTarget(&t->raster, &t->clip)) return DrawTargetImage() ? 0 : -1;
  const DrawState &s = CurrentDrawState();
  t->blend_mode = s.blend_mode;
  t->blend_param = s.blend_param;
  t->brightness = s.brightness;
  t->screen_format = ScreenFormat();
  return 1;
}

bool TextTargetIsDrawTarget() { return !g_override_set; }

void FinishTextDraw() {
  // FinishDraw runs only when the text went to the draw target, not to an override.
  if (!g_override_set) FinishDraw();
}

}  // namespace ferro
