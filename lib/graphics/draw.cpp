// draw.cpp - the draw state and the public draw calls: each validates its
// graph, waits while the window is inactive, resolves the target and the
// clip area, and hands the geometry to the software renderer.
#include "graphics/draw.h"

#include <algorithm>
#include <cmath>

#include "core/library.h"
#include "core/lock.h"
#include "ferro.h"
#include "graphics/draw_queue.h"
#include "graphics/draw_tables.h"
#include "graphics/image.h"
#include "graphics/memimg.h"
#include "graphics/screen.h"

namespace ferro {

namespace {

DrawState g_state;

bool IsScreen(int target) { return target == FERRO_SCREEN_BACK || target == FERRO_SCREEN_FRONT; }

// The image and the rectangle inside it that a target names.
struct TargetArea {
  MemImg *image = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
};

[[gnu::always_inline]] inline bool AreaOf(int target, TargetArea *area) {
  if (IsScreen(target)) {
    MemImg *img = ScreenImage(target);
    if (!img) return false;
    *area = TargetArea{img, 0, 0, img->width, img->height};
    return true;
  }
  GraphView v{};
  if (!GraphViewOf(target, &v) || !v.image) return false;
  *area = TargetArea{v.image, v.x, v.y, v.width, v.height};
  return true;
}

// Width and height of a target, also before the screens exist.
bool SizeOf(int target, int *w, int *h) {
  TargetArea a;
  if (AreaOf(target, &a)) {
    *w = a.width;
    *h = a.height;
    return true;
  }
  if (!IsScreen(target)) return false;
  GraphicsScreenSize(w, h);
  return true;
}

void UpdateVertexColour() {
  const uint32_t alpha = g_state.blend_mode != 0 ? static_cast<uint32_t>(g_state.blend_param) : 255u;
  g_state.vertex_colour = alpha << 24 | g_state.brightness;
}

void SetWholeClip(int w, int h) {
  g_state.clip = ClipRect{0, 0, w, h};
  g_state.clip_f[0] = 0;
  g_state.clip_f[1] = 0;
  g_state.clip_f[2] = static_cast<float>(w);
  g_state.clip_f[3] = static_cast<float>(h);
  g_state.nothing_to_draw = w <= 0 || h <= 0;
}

int SourceKindOf(const MemImg &img) {
  switch (img.kind) {
    case kMemImg32: return img.alpha_flag ? kSrcArgb : kSrcXrgb;
    case kMemImg16:
    case kMemImg16b: return img.alpha_flag ? kSrcA565 : kSrc565;
    case kMemImg8: return kSrcPal8;
    default: return -1;
  }
}

int SourceBytes(int kind) { return kind == kSrc565 ? 2 : kind == kSrcPal8 ? 1 : 4; }

// The graph's pixels as a renderer source, and the image they lie in;
// nullptr for a bad handle or a record whose rectangle does not lie inside
// its image. `stable` is left for the caller, who knows the target.
[[gnu::always_inline]] inline const MemImg *SourceOf(int graph, RasterSource *src) {
  GraphView v{};
  if (!GraphViewOf(graph, &v) || !v.image) return nullptr;
  const MemImg &img = *v.image;
  const int kind = SourceKindOf(img);
  if (kind < 0) return nullptr;
  if (v.width <= 0 || v.height <= 0 || !img.pixels) {
    *src = RasterSource{};  // nothing to draw
    return &img;
  }
  if (v.x < 0 || v.y < 0 || v.x > img.width - v.width || v.y > img.height - v.height) return nullptr;
  src->pixels = img.pixels + static_cast<intptr_t>(v.y) * img.pitch + static_cast<intptr_t>(v.x) * SourceBytes(kind);
  src->pitch = img.pitch;
  src->width = v.width;
  src->height = v.height;
  src->kind = kind;
  src->key = img.transparent;
  src->palette = img.palette;
  src->stable = false;
  return &img;
}

// The renderer's view of a target area with the clip inside it; false when
// there is nothing to draw on.
[[gnu::always_inline]] inline bool RasterTargetOf(const TargetArea &a, bool screen, RasterTarget *target,
                                                  ClipRect *clip) {
  if (!a.image->pixels) return false;
  // A graph is about to be drawn on: what the renderer knows of its pixels
  // as a source is out of date.
  if (!screen) SourcePixelsChanging();
  const MemImg &img = *a.image;
  int bytes;
  if (img.kind == kMemImg32) {
    target->kind = kTarget32;
    target->padding_top = !img.alpha_flag;
    bytes = 4;
  } else if ((img.kind == kMemImg16 || img.kind == kMemImg16b) && !img.alpha_flag) {
    target->kind = kTarget16;
    bytes = 2;
  } else {
    return false;
  }
  if (a.width <= 0 || a.height <= 0 || a.x < 0 || a.y < 0 || a.x > img.width - a.width || a.y > img.height - a.height)
    return false;
  target->pixels = img.pixels + static_cast<intptr_t>(a.y) * img.pitch + static_cast<intptr_t>(a.x) * bytes;
  target->pitch = img.pitch;
  target->width = a.width;
  target->height = a.height;
  // The stored area was clamped to the target's size when it was set; a
  // target that shrank since (a released and reused graph) is clamped again.
  clip->left = std::min(g_state.clip.left, a.width);
  clip->top = std::min(g_state.clip.top, a.height);
  clip->right = std::min(g_state.clip.right, a.width);
  clip->bottom = std::min(g_state.clip.bottom, a.height);
  return clip->left < clip->right && clip->top < clip->bottom;
}

RasterBlend BlendOf(bool transparent) {
  RasterBlend b;
  b.mode = g_state.blend_mode;
  b.param = g_state.blend_param;
  b.brightness = g_state.brightness;
  b.transparent = transparent;
  return b;
}

// In the software path a draw on the front screen is shown at once.
void ShowIfFront() {
  if (g_state.target == FERRO_SCREEN_FRONT) ScreenPresentFront();
}

}  // namespace

//--- State ------------------------------------------------------------------------

const DrawState &CurrentDrawState() { return g_state; }
int DrawTargetHandle() { return g_state.target; }

void DrawStateReset() {
  g_state = DrawState{};
  int w = 0, h = 0;
  SizeOf(g_state.target, &w, &h);
  g_state.target_width = w;
  g_state.target_height = h;
  SetWholeClip(w, h);
  UpdateVertexColour();
  BuildDrawTables();
}

MemImg *DrawTargetImage() {
  TargetArea a;
  return AreaOf(g_state.target, &a) ? a.image : nullptr;
}

bool CurrentRasterTarget(RasterTarget *target, ClipRect *clip) {
  TargetArea a;
  return AreaOf(g_state.target, &a) && RasterTargetOf(a, IsScreen(g_state.target), target, clip);
}

void FinishDraw() { ShowIfFront(); }

int SetBlendModeImpl(int mode, int param) {
  param = std::clamp(param, 0, 255);
  if (mode == g_state.blend_mode && param == g_state.blend_param) return 0;
  g_state.blend_mode = mode;
  g_state.blend_param = param;
  UpdateVertexColour();
  return 0;
}

int SetDrawBrightnessImpl(int r, int g, int b) {
  const uint32_t packed = static_cast<uint32_t>(std::clamp(r, 0, 255)) << 16 |
                          static_cast<uint32_t>(std::clamp(g, 0, 255)) << 8 | static_cast<uint32_t>(std::clamp(b, 0, 255));
  if (packed == g_state.brightness) return 0;
  g_state.brightness = packed;
  UpdateVertexColour();
  return 0;
}

int SetSamplingModeImpl(int mode) {
  g_state.sampling = mode;
  return 0;
}

int SetDrawClipAreaImpl(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int w = g_state.target_width, h = g_state.target_height;
  SizeOf(g_state.target, &w, &h);
  x1 = std::clamp(x1, 0, w);
  x2 = std::clamp(x2, 0, w);
  y1 = std::clamp(y1, 0, h);
  y2 = std::clamp(y2, 0, h);
  g_state.clip = ClipRect{x1, y1, x2, y2};
  g_state.clip_f[0] = static_cast<float>(x1);
  g_state.clip_f[1] = static_cast<float>(y1);
  g_state.clip_f[2] = static_cast<float>(x2);
  g_state.clip_f[3] = static_cast<float>(y2);
  g_state.nothing_to_draw = x1 == x2 || y1 == y2;
  return 0;
}

int SetDrawTargetImpl(int target) {
  int w = 0, h = 0;
  if (!SizeOf(target, &w, &h)) return -1;
  // Draws are recorded only for the back screen.
  if (target != g_state.target) DrawQueueFlush();
  const bool same_size = w == g_state.target_width && h == g_state.target_height;
  g_state.target = target;
  g_state.target_width = w;
  g_state.target_height = h;
  if (!same_size) SetWholeClip(w, h);
  return 0;
}

uint32_t MakeColorImpl(int r, int g, int b) {
  r = std::clamp(r, 0, 255);
  g = std::clamp(g, 0, 255);
  b = std::clamp(b, 0, 255);
  const ColorData *f = ScreenFormat();
  if (!f) {
    if (GraphicsScreenDepth() == 16) return static_cast<uint32_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    return static_cast<uint32_t>(r << 16 | g << 8 | b);
  }
  if (f->ColorBitDepth == 8) {
    // The nearest palette entry by squared distance; the lowest index wins.
    int best = 0, best_d = 0x7FFFFFFF;
    for (int i = 0; i < 256; i++) {
      const int db = f->Palette[i][0] - b, dg = f->Palette[i][1] - g, dr = f->Palette[i][2] - r;
      const int d = dr * dr + dg * dg + db * db;
      if (d < best_d) best = i, best_d = d;
    }
    return static_cast<uint32_t>(best);
  }
  auto channel = [](int v, int width, int loc) {
    return width == 0 ? 0u : static_cast<uint32_t>(v >> (8 - std::min(width, 8))) << loc;
  };
  return channel(r, f->RedWidth, f->RedLoc) + channel(g, f->GreenWidth, f->GreenLoc) +
         channel(b, f->BlueWidth, f->BlueLoc) + f->NoneMask;
}

//--- Draws ----------------------------------------------------------------------------

namespace {

// The common frame of a graph draw: the handle first, then the wait, then
// the clip and target (each looked up once). Returns -1 for a bad handle,
// 0 when nothing is to be drawn, 1 with everything set up. Every draw of a
// bullet comes through here, so it and the lookups it makes are inlined
// into each draw call.
[[gnu::always_inline]] inline int BeginGraphDraw(int graph, RasterSource *src, RasterTarget *target, ClipRect *clip) {
  const MemImg *src_image = SourceOf(graph, src);
  if (!src_image) return -1;
  WaitWhileInactive();
  if (g_state.nothing_to_draw) return 0;
  TargetArea area;
  if (!AreaOf(g_state.target, &area)) return -1;
  // A graph drawn on itself changes under the draw.
  if (src->pixels) src->stable = src_image != area.image;
  return RasterTargetOf(area, IsScreen(g_state.target), target, clip) ? 1 : 0;
}

}  // namespace

int DrawGraphAtImpl(int x, int y, int graph, int transparent) {
  RasterSource src;
  RasterTarget target;
  ClipRect clip;
  const int r = BeginGraphDraw(graph, &src, &target, &clip);
  if (r <= 0) return r;
  if (QueueBlitPlain(target, clip, src, x, y, BlendOf(transparent != 0)) > 0) ShowIfFront();
  return 0;
}

int DrawGraphStretchedImpl(int x1, int y1, int x2, int y2, int graph, int transparent) {
  RasterSource src;
  RasterTarget target;
  ClipRect clip;
  const int r = BeginGraphDraw(graph, &src, &target, &clip);
  if (r <= 0) return r;
  if (QueueBlitStretched(target, clip, src, x1, y1, x2, y2, BlendOf(transparent != 0)) > 0) ShowIfFront();
  return 0;
}

int DrawGraphRotatedFImpl(double cx, double cy, double scale, double angle, int graph, int transparent, int turn) {
  RasterSource src;
  RasterTarget target;
  ClipRect clip;
  const int r = BeginGraphDraw(graph, &src, &target, &clip);
  if (r <= 0) return r;
  if (QueueBlitRotated(target, clip, src, cx, cy, scale, angle, turn != 0, BlendOf(transparent != 0)) > 0)
    ShowIfFront();
  return 0;
}

int DrawRectangleImpl(int x1, int y1, int x2, int y2, uint32_t colour, int fill) {
  WaitWhileInactive();
  if (g_state.nothing_to_draw) return 0;
  RasterTarget target;
  ClipRect clip;
  if (!CurrentRasterTarget(&target, &clip)) return DrawTargetImage() ? 0 : -1;
  const RasterBlend blend = BlendOf(false);
  const int spans = fill ? QueueFillRect(target, clip, x1, y1, x2, y2, colour, blend)
                         : QueueOutlineRect(target, clip, x1, y1, x2, y2, colour, blend);
  if (spans > 0) ShowIfFront();
  return 0;
}

}  // namespace ferro

//--- Public calls ------------------------------------------------------------------------

using ferro::Locked;

extern "C" {

int SetBlendMode(int mode, int param) {
  return Locked([&] { return ferro::SetBlendModeImpl(mode, param); });
}
int SetDrawBrightness(int r, int g, int b) {
  return Locked([&] { return ferro::SetDrawBrightnessImpl(r, g, b); });
}
int SetSamplingMode(int mode) {
  return Locked([&] { return ferro::SetSamplingModeImpl(mode); });
}
int SetDrawClipArea(int x1, int y1, int x2, int y2) {
  return Locked([&] { return ferro::SetDrawClipAreaImpl(x1, y1, x2, y2); });
}
int SetDrawTarget(int target) {
  return Locked([&] { return ferro::SetDrawTargetImpl(target); });
}
int MakeColor(int r, int g, int b) {
  return Locked([&] { return static_cast<int>(ferro::MakeColorImpl(r, g, b)); });
}
int DrawGraphAt(int x, int y, int handle, int transparent_flag) {
  return Locked([&] { return ferro::DrawGraphAtImpl(x, y, handle, transparent_flag); });
}
int DrawGraphStretched(int x1, int y1, int x2, int y2, int handle, int transparent_flag) {
  return Locked([&] { return ferro::DrawGraphStretchedImpl(x1, y1, x2, y2, handle, transparent_flag); });
}
int DrawGraphRotated(int cx, int cy, double scale, double angle, int handle, int transparent_flag, int turn_flag) {
  return Locked([&] {
    return ferro::DrawGraphRotatedFImpl(static_cast<float>(cx), static_cast<float>(cy), scale, angle, handle,
                                        transparent_flag, turn_flag);
  });
}
int DrawGraphRotatedF(float cx, float cy, double scale, double angle, int handle, int transparent_flag,
                      int turn_flag) {
  return Locked([&] {
    return ferro::DrawGraphRotatedFImpl(cx, cy, scale, angle, handle, transparent_flag, turn_flag);
  });
}
int DrawRectangle(int x1, int y1, int x2, int y2, int colour, int fill_flag) {
  return Locked([&] {
    return ferro::DrawRectangleImpl(x1, y1, x2, y2, static_cast<uint32_t>(colour), fill_flag);
  });
}

}  // extern "C"
