// draw.h - the draw state every draw call reads (blend mode and parameter,
// brightness, sampling mode, draw target, clip area) and the draw calls
// without the lock.
#pragma once

#include <cstdint>

#include "graphics/raster.h"

namespace ferro {

struct DrawState {
  int blend_mode = 0;
  int blend_param = 0;                // 0..255
  uint32_t brightness = 0x00FFFFFF;   // 0x00RRGGBB
  int sampling = 0;                   // 0 nearest, 1 bilinear (the renderer always samples nearest)
  int target = -4;                    // -2 back screen, -4 front screen, or a graph handle
  int target_width = 0, target_height = 0;
  ClipRect clip;                      // in target pixels, right and bottom exclusive
  float clip_f[4] = {0, 0, 0, 0};     // the same as floats, for a device path
  bool nothing_to_draw = false;       // the clip area is empty
  uint32_t vertex_colour = 0xFFFFFFFF;  // A = parameter (255 for mode 0), RGB = brightness
};

const DrawState &CurrentDrawState();
// The handle of the current draw target (-2, -4 or a graph).
int DrawTargetHandle();
// Back to the start-up defaults: no blend, white, nearest, the front screen
// with the whole screen as clip area.
void DrawStateReset();

// The current target as the renderer sees it, with the clip area inside
// it; false when there is nothing to draw on (no screen yet, a released
// graph, or a layout the renderer does not draw: 8-bit).
bool CurrentRasterTarget(RasterTarget *target, ClipRect *clip);
// After a draw: in the software path, a draw on the front screen is shown
// at once.
void FinishDraw();

int SetBlendModeImpl(int mode, int param);
int SetDrawBrightnessImpl(int r, int g, int b);
int SetSamplingModeImpl(int mode);
int SetDrawClipAreaImpl(int x1, int y1, int x2, int y2);
int SetDrawTargetImpl(int target);
uint32_t MakeColorImpl(int r, int g, int b);
int DrawGraphAtImpl(int x, int y, int graph, int transparent);
int DrawGraphStretchedImpl(int x1, int y1, int x2, int y2, int graph, int transparent);
int DrawGraphRotatedFImpl(double cx, double cy, double scale, double angle, int graph, int transparent, int turn);
int DrawRectangleImpl(int x1, int y1, int x2, int y2, uint32_t colour, int fill);

}  // namespace ferro
