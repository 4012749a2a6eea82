// font_draw.cpp - laying strings out and compositing cached characters onto
// the draw target.
//
// Plain drawing (blend mode 0, or alpha at 255) goes straight to the target
// in two passes, all edges first and then all glyphs, so that the edge of a
// character never covers the strokes of its neighbour. Blended text is first
// composed the same way into the font's own draw screen and then blended
// onto the target as one picture, so that overlapping edges are not blended
// twice.
#include <cstddef>

#include "core/memory.h"
#include "graphics/graph_color.h"
#include "graphics/draw_queue.h"
#include "graphics/font.h"
#include "graphics/font_compose.h"
#include "graphics/raster.h"

namespace ferro {
namespace {

struct Placement {
  int cell;
  int x, y;  // target position of the cell's stored area
};

// At most this many characters are placed before their cells are drawn.
constexpr int kChunk = 256;

//--- Colours ----------------------------------------------------------------

struct Rgb {
  int r, g, b;
};

Rgb Unpack(const ColorData *f, uint32_t c) {
  if (!f) return Rgb{int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)};
  Rgb rgb;
  int alpha;
  UnpackColor(*f, c, &rgb.r, &rgb.g, &rgb.b, &alpha);
  return rgb;
}

// A colour on a 32-bit target is 0x00RRGGBB: while text is composed the top
// byte holds its coverage (ComposeOnScreen), so no format bits may go there.
uint32_t Pack32(Rgb c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b); }

uint32_t Pack16(Rgb c) { return PackColor(LayoutOf<ColorDataRgb565>(), c.r, c.g, c.b, 255); }

Rgb ApplyBrightness(Rgb c, uint32_t brightness) {
  return Rgb{c.r * int((brightness >> 16) & 255) / 255, c.g * int((brightness >> 8) & 255) / 255,
             c.b * int(brightness & 255) / 255};
}

struct Surface {
  uint8_t *pixels;
  int pitch;
  int left, top, right, bottom;  // clip, in surface pixels
  int origin_x, origin_y;        // where target (0, 0) lies
};

// Draws one coverage plane (0 edge, 1 glyph) of every placed cell. The
// scalar vector level (FERRO_SIMD=scalar) takes the per-pixel operation,
// as the span loops do; the steps give the same pixels.
template <class Px, class Op>
void DrawPlane(const Font *f, const Placement *places, int count, int plane, const Surface &s, Op op) {
  const int stride = f->cell_w;
  const bool steps = RasterVectorLevel() > kLevelScalar;
  for (int i = 0; i < count; i++) {
    const FontCell &cell = f->cell_info[places[i].cell];
    const uint8_t *src = FontCellPlane(f, places[i].cell, plane);
    int x0 = places[i].x + s.origin_x, y0 = places[i].y + s.origin_y;
    int cx = 0, cy = 0, w = cell.w, h = cell.h;
    if (x0 < s.left) cx = s.left - x0;
    if (y0 < s.top) cy = s.top - y0;
    if (x0 + w > s.right) w = s.right - x0;
    if (y0 + h > s.bottom) h = s.bottom - y0;
    if (cx >= w) continue;
    for (int y = cy; y < h; y++) {
      Px *row = reinterpret_cast<Px *>(s.pixels + static_cast<intptr_t>(y0 + y) * s.pitch) + (x0 + cx);
      if (steps) ComposeRow<true>(row, src + y * stride + cx, w - cx, op);
      else ComposeRow<false>(row, src + y * stride + cx, w - cx, op);
    }
  }
}

template <class Px, class Op>
void DrawPlaced(const Font *f, const Placement *places, int count, const Surface &s, Op edge_op, Op glyph_op) {
  if (f->settings.type & kFontTypeEdge) DrawPlane<Px>(f, places, count, 0, s, edge_op);
  DrawPlane<Px>(f, places, count, 1, s, glyph_op);
}

// Lays the string out from (x, y) and hands every chunk of placed cells to
// `draw`. Returns the pen's advance.
template <class Draw>
int Layout(Font *f, int x, int y, const char *text, Draw draw) {
  Placement places[kChunk];
  int count = 0;
  const int chunk = f->cell_count - 1 < kChunk ? f->cell_count - 1 : kChunk;
  f->serial++;
  int pen = x;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p) {
    const int n = FontCharLength(p, f->settings.charset);
    const int32_t code = FontCharCode(p, n);
    const int advance = FontAdvanceOf(f, code, p, n);
    if (code != 0x20 && code != 0x8140) {
      if (count >= chunk) {
        draw(places, count);
        count = 0;
        f->serial++;
      }
      const int cell = FontCellOf(f, code, p, n);
      if (cell >= 0 && f->cell_info[cell].w > 0)
        places[count++] = Placement{cell, pen + f->cell_info[cell].x, y + f->cell_info[cell].y};
    }
    pen += advance + f->spacing;
    p += n;
  }
  if (count) draw(places, count);
  return pen - x;
}

Surface TargetSurface(const TextTarget &t) {
  Surface s{t.raster.pixels, t.raster.pitch, t.clip.left, t.clip.top, t.clip.right, t.clip.bottom, 0, 0};
  if (s.left < 0) s.left = 0;
  if (s.top < 0) s.top = 0;
  if (s.right > t.raster.width) s.right = t.raster.width;
  if (s.bottom > t.raster.height) s.bottom = t.raster.height;
  return s;
}

// Placed cells drawn straight onto a target of 32 (`wide`) or 16 bits.
void DrawChunk(const Font *f, const Placement *places, int count, const Surface &s, bool wide, uint32_t c,
               uint32_t e) {
  if (wide) {
    DrawPlaced<uint32_t>(f, places, count, s, MixBytes{e}, MixBytes{c});
  } else {
    const ColorData *fmt = &LayoutOf<ColorDataRgb565>();
    DrawPlaced<uint16_t>(f, places, count, s, MixFormat<uint16_t>{fmt, e}, MixFormat<uint16_t>{fmt, c});
  }
}

// A chunk of placed cells recorded for the draw threads. The cells stay as
// they are until it is drawn: the cache completes the recorded draws before
// it reuses or frees a cell.
struct PlacedText {
  const Font *f;
  Surface s;
  bool wide;
  uint32_t c, e;
  int count;
  Placement places[kChunk];
};

void RunPlacedText(const void *data, const RasterTarget &, const ClipRect &band) {
  const PlacedText &p = *static_cast<const PlacedText *>(data);
  Surface s = p.s;
  s.top = s.top > band.top ? s.top : band.top;
  s.bottom = s.bottom < band.bottom ? s.bottom : band.bottom;
  if (s.top < s.bottom) DrawChunk(p.f, p.places, p.count, s, p.wide, p.c, p.e);
}

// Records the chunk when draws on the target are recorded; false when it
// is to be drawn at once.
bool RecordChunk(const Font *f, const Placement *places, int count, const Surface &s, const TextTarget &t, uint32_t c,
                 uint32_t e) {
  if (!TextTargetIsDrawTarget()) return false;
  PlacedText p;
  p.f = f, p.s = s, p.wide = t.raster.kind == kTarget32, p.c = c, p.e = e, p.count = count;
  int top = places[0].y, bottom = places[0].y;
  for (int i = 0; i < count; i++) {
    p.places[i] = places[i];
    top = places[i].y < top ? places[i].y : top;
    const int end = places[i].y + f->cell_info[places[i].cell].h;
    bottom = end > bottom ? end : bottom;
  }
  const ClipRect clip{s.left, s.top, s.right, s.bottom};
  return QueueCustomDraw(t.raster, clip, top, bottom, RunPlacedText, &p,
                         offsetof(PlacedText, places) + sizeof(Placement) * static_cast<size_t>(count));
}

void DrawDirect(Font *f, int x, int y, const char *text, const TextTarget &t, Rgb color, Rgb edge) {
  const Surface s = TargetSurface(t);
  if (s.left >= s.right || s.top >= s.bottom) return;
  const bool wide = t.raster.kind == kTarget32;
  const uint32_t c = wide ? Pack32(color) : Pack16(color), e = wide ? Pack32(edge) : Pack16(edge);
  // A fixed target may be one the recorded draws are still drawing on.
  if (!TextTargetIsDrawTarget()) DrawQueueFlush();
  Layout(f, x, y, text, [&](const Placement *pl, int n) {
    if (!RecordChunk(f, pl, n, s, t, c, e)) DrawChunk(f, pl, n, s, wide, c, e);
  });
}

int Measure(Font *f, const char *text) {
  int width = 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p) {
    const int n = FontCharLength(p, f->settings.charset);
    width += FontAdvanceOf(f, FontCharCode(p, n), p, n) + f->spacing;
    p += n;
  }
  return width;
}

//--- Blended text -----------------------------------------------------------

bool EnsureScreen(Font *f, int w, int h) {
  if (w <= f->screen_w && h <= f->screen_h && f->screen) return true;
  if (w < f->screen_w) w = f->screen_w;
  if (h < f->screen_h) h = f->screen_h;
  if (static_cast<int64_t>(w) * h > (8 << 20)) return false;
  uint32_t *screen = static_cast<uint32_t *>(FERRO_ALLOC(static_cast<size_t>(w) * h * 4));
  if (!screen) return false;
  FERRO_FREE(f->screen);
  f->screen = screen;
  f->screen_w = w;
  f->screen_h = h;
  return true;
}

void DrawBlended(Font *f, int x, int y, const char *text, const TextTarget &t, Rgb color, Rgb edge) {
  // The stored areas reach at most a cell beyond the pen on either side.
  const int advance = Measure(f, text);
  const int pad = f->cell_w;
  const int w = (advance > 0 ? advance : 0) + 2 * pad, h = f->cell_h + 2 * pad;
  if (!EnsureScreen(f, w, h)) return;
  const uint32_t c = Pack32(color), e = Pack32(edge);
  // The background is a colour key that neither text colour uses, so the
  // blit skips exactly the untouched pixels.
  while (f->key == c || f->key == e) f->key = (f->key + 1) & 0xFFFFFF;
  for (int row = 0; row < h; row++) {
    uint32_t *line = f->screen + static_cast<size_t>(row) * f->screen_w;
    for (int col = 0; col < w; col++) line[col] = f->key;
  }
  const Surface screen{reinterpret_cast<uint8_t *>(f->screen), f->screen_w * 4, 0, 0, w, h, pad, pad};
  Layout(f, 0, 0, text, [&](const Placement *pl, int n) {
    DrawPlaced<uint32_t>(f, pl, n, screen, ComposeOnScreen{e}, ComposeOnScreen{c});
  });

  RasterSource src;
  src.pixels = reinterpret_cast<const uint8_t *>(f->screen);
  src.pitch = f->screen_w * 4;
  src.width = w;
  src.height = h;
  src.kind = kSrcArgb;
  src.key = f->key;
  RasterBlend blend;
  blend.mode = t.blend_mode;
  blend.param = t.blend_param;
  blend.transparent = true;  // brightness is in the colours already
  BlitPlain(t.raster, t.clip, src, x - pad, y - pad, blend);
}

}  // namespace

int DrawStringImpl(int x, int y, const char *text, uint32_t color, uint32_t edge_color, int handle) {
  Font *f = FontFromHandle(handle);
  if (!f) return -1;
  if (!text || !*text) return 0;
  TextTarget t{};
  const int state = CurrentTextTarget(&t);
  if (state <= 0) return state;
  const Rgb c = ApplyBrightness(Unpack(t.screen_format, color), t.brightness);
  const Rgb e = ApplyBrightness(Unpack(t.screen_format, edge_color), t.brightness);
  const int mode = t.blend_mode, param = t.blend_param;
  if (mode == 0 || (mode == 1 && param == 255)) {
    DrawDirect(f, x, y, text, t, c, e);
  } else if (!(param == 0 && mode >= 1 && mode <= 3)) {
    // Composed in the font's own draw screen and blended at once, after
    // the draws recorded before it.
    DrawQueueFlush();
    DrawBlended(f, x, y, text, t, c, e);
  }
  FinishTextDraw();
  return 0;
}

int TextWidthImpl(const char *text, int handle) {
  Font *f = FontFromHandle(handle);
  if (!f) return -1;
  return text ? Measure(f, text) : 0;
}

}  // namespace ferro
