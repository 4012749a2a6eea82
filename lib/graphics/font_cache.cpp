// font_cache.cpp - splitting Shift-JIS strings, the edge masks and the glyph
// cache of a font.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/memory.h"
#include "graphics/draw_queue.h"
#include "graphics/font.h"
#include "platform/platform_glyph.h"

namespace ferro {

int FontCharLength(const unsigned char *p, int charset) {
  const unsigned char c = p[0];
  const bool lead = charset == 2 ? c >= 0x80 : (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
  // A lead byte cut off by the end of the string stands alone.
  return lead && p[1] ? 2 : 1;
}

//--- Edge masks -------------------------------------------------------------
namespace {

const char *const kMaskRows[4][9] = {
    {"010", "111", "010"},
    {"01110", "11111", "11111", "11111", "01110"},
    {"0001000", "0111110", "0111110", "1111111", "0111110", "0111110", "0001000"},
    {"001111100", "011111110", "111111111", "111111111", "111111111", "111111111", "111111111",
     "011111110", "001111100"},
};

struct EdgeMasks {
  uint8_t small[4][9 * 9];
  uint8_t square[(2 * kFontMaxEdge + 1) * (2 * kFontMaxEdge + 1)];
  EdgeMasks() {
    for (int e = 1; e <= 4; e++) {
      const int n = 2 * e + 1;
      for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) small[e - 1][y * n + x] = kMaskRows[e - 1][y][x] == '1';
    }
    memset(square, 1, sizeof square);
  }
};
const EdgeMasks g_masks;

}  // namespace

const uint8_t *FontEdgeMask(int edge) {
  if (edge >= 1 && edge <= 4) return g_masks.small[edge - 1];
  return g_masks.square;  // any size up to kFontMaxEdge: all ones
}

namespace {

// Coverage 0-64 of a glyph pixel.
inline uint8_t Coverage(const uint8_t *bits, int i, int scale) {
  const int v = bits[i] * scale;
  return static_cast<uint8_t>(v > 64 ? 64 : v);
}

// out[i * out_step] = the largest in[j * in_step] for j in [i - span + 1, i]
// (values outside [0, n) count as 0), for i in [0, out_n). Blocks of `span`
// values carry a running maximum from their start (ahead) and from their
// end (behind); any window of `span` values is one block's tail and the next
// block's head, so each output takes two reads whatever the span.
void RunningMax(const uint8_t *in, int n, int in_step, uint8_t *out, int out_n, int out_step, int span,
                std::vector<uint8_t> &ahead, std::vector<uint8_t> &behind) {
  // Position t holds in[t - span + 1]: window i is [i, i + span - 1] in t.
  const int total = (out_n + span - 1 + span - 1) / span * span;
  ahead.resize(static_cast<size_t>(total));
  behind.resize(static_cast<size_t>(total));
  auto at = [&](int t) {
    const int j = t - span + 1;
    return j >= 0 && j < n ? in[static_cast<ptrdiff_t>(j) * in_step] : uint8_t{0};
  };
  for (int start = 0; start < total; start += span) {
    uint8_t run = 0;
    for (int t = start; t < start + span; t++) ahead[t] = run = std::max(run, at(t));
    run = 0;
    for (int t = start + span - 1; t >= start; t--) behind[t] = run = std::max(run, at(t));
  }
  for (int i = 0; i < out_n; i++) out[static_cast<ptrdiff_t>(i) * out_step] = std::max(behind[i], ahead[i + span - 1]);
}

// The edge through a full square of 2e + 1: a running maximum along the
// rows, then down the columns of that. The square is the product of its
// row and its column, so this gives the pixels of spreading every covered
// pixel through the square, at a cost that grows with the area only.
void SquareEdge(const uint8_t *bits, int bw, int bh, int e, int scale, uint8_t *edge, int w, int h, int stride) {
  const int span = 2 * e + 1;
  std::vector<uint8_t> cover(static_cast<size_t>(bw)), rows(static_cast<size_t>(bh) * w), ahead, behind;
  for (int gy = 0; gy < bh; gy++) {
    for (int gx = 0; gx < bw; gx++) cover[gx] = Coverage(bits, gy * bw + gx, scale);
    RunningMax(cover.data(), bw, 1, rows.data() + static_cast<size_t>(gy) * w, w, 1, span, ahead, behind);
  }
  for (int x = 0; x < w; x++) RunningMax(rows.data() + x, bh, w, edge + x, h, stride, span, ahead, behind);
}

}  // namespace

void FontComposeCell(const uint8_t *bits, int bw, int bh, int e, bool aa, uint8_t *edge, uint8_t *glyph, int w,
                     int h, int stride) {
  const int scale = aa ? 1 : 64;
  // Small edges use their shaped masks, spread pixel by pixel; larger ones
  // are a square, done in two passes (SquareEdge).
  const uint8_t *mask = e >= 1 && e <= 4 ? FontEdgeMask(e) : nullptr;
  const int mn = 2 * e + 1;
  for (int gy = 0; gy < bh; gy++) {
    for (int gx = 0; gx < bw; gx++) {
      const uint8_t v = Coverage(bits, gy * bw + gx, scale);
      if (!v) continue;
      const int cx = gx + e, cy = gy + e;
      if (cx < w && cy < h) glyph[cy * stride + cx] = v;
      if (!mask) continue;
      for (int my = 0; my < mn && gy + my < h; my++) {
        const uint8_t *mrow = mask + my * mn;
        uint8_t *erow = edge + (gy + my) * stride;
        for (int mx = 0; mx < mn && gx + mx < w; mx++) {
          if (mrow[mx] && erow[gx + mx] < v) erow[gx + mx] = v;
        }
      }
    }
  }
  if (e > 4) {
    SquareEdge(bits, bw, bh, e, scale, edge, w, h, stride);
  } else if (!mask) {  // no edge: the coverage is the glyph itself
    for (int y = 0; y < h; y++) memcpy(edge + y * stride, glyph + y * stride, w);
  }
}

//--- Cache ------------------------------------------------------------------
namespace {

size_t CellBytes(const Font *f) { return static_cast<size_t>(f->cell_w) * f->cell_h * 2; }

FontPage *PageOf(Font *f, int32_t code, bool make) {
  FontPage *&page = f->pages[(code >> 8) & 0xFF];
  if (!page && make) {
    page = static_cast<FontPage *>(FERRO_ALLOC(sizeof(FontPage)));
    if (page) memset(page, 0xFF, sizeof(FontPage));  // every entry -1
  }
  return page;
}

bool IsBlank(int32_t code) { return code == 0x20 || code == 0x8140; }

// Doubles the number of cells (up to the maximum) when every cell is in use
// by recent drawing, so that a text with many distinct characters settles
// instead of evicting what it is about to draw again.
bool GrowCache(Font *f) {
  if (f->cell_count >= kFontMaxCells) return false;
  DrawQueueFlush();  // recorded text reads the cells about to move
  int count = f->cell_count * 2;
  if (count > kFontMaxCells) count = kFontMaxCells;
  // The cache of one font grows by bytes up to its budget: a few hundred
  // small cells, or enough of the largest (512 pixels with a 64-pixel edge,
  // about 0.8 MB a cell) for a line of text.
  if (CellBytes(f) * count > kFontCacheBudget) {
    count = static_cast<int>(kFontCacheBudget / CellBytes(f));
    if (count <= f->cell_count) return false;
  }
  uint8_t *cells = static_cast<uint8_t *>(FERRO_ALLOC(CellBytes(f) * count));
  FontCell *info = static_cast<FontCell *>(FERRO_ALLOC(sizeof(FontCell) * count));
  if (!cells || !info) {
    FERRO_FREE(cells);
    FERRO_FREE(info);
    return false;
  }
  memcpy(cells, f->cells, CellBytes(f) * f->cell_count);
  memcpy(info, f->cell_info, sizeof(FontCell) * f->cell_count);
  for (int i = f->cell_count; i < count; i++) info[i] = FontCell{-1, 0, 0, 0, 0, 0, 0};
  FERRO_FREE(f->cells);
  FERRO_FREE(f->cell_info);
  f->cells = cells;
  f->cell_info = info;
  f->clock_hand = f->cell_count;
  f->cell_count = count;
  return true;
}

// A free cell, or one given up by the clock: a cell drawn since the hand
// last passed gets another round.
int FindCell(Font *f) {
  for (int n = 0; n < f->cell_count; n++) {
    const int i = f->clock_hand;
    f->clock_hand = (f->clock_hand + 1) % f->cell_count;
    FontCell &c = f->cell_info[i];
    if (c.code < 0) return i;
    if (c.pin == f->serial) continue;  // the string being drawn needs it
    if (!c.referenced) return i;
    c.referenced = 0;
  }
  const int old_count = f->cell_count;
  if (GrowCache(f)) return old_count;
  for (int n = 0; n < f->cell_count; n++) {
    const int i = f->clock_hand;
    f->clock_hand = (f->clock_hand + 1) % f->cell_count;
    if (f->cell_info[i].pin != f->serial) return i;
  }
  return -1;  // every cell holds a character of this string
}

int TakeCell(Font *f) {
  const int cell = FindCell(f);
  // Recorded text may still draw the character the cell holds.
  if (cell >= 0 && f->cell_info[cell].code >= 0) DrawQueueFlush();
  return cell;
}

// Rasterises the character into the cell: the glyph at its black box, the
// edge spread around every covered pixel through the mask.
void FillCell(Font *f, int cell, int32_t code, const unsigned char *bytes, int n, FontPage *page) {
  FontCell &info = f->cell_info[cell];
  info = FontCell{code, 0, 0, 0, 0, 1, f->serial};
  uint8_t *dst = f->cells + CellBytes(f) * cell;
  memset(dst, 0, CellBytes(f));

  const bool aa = f->settings.type & kFontTypeAntialias;
  const int e = (f->settings.type & kFontTypeEdge) ? f->settings.edge : 0;
  plat::GlyphBitmap bm{};
  const uint32_t cp = plat::Cp932ToUnicodeFast(bytes, n);
  const bool drawn = plat::RenderGlyph(f->face, cp ? cp : '?', aa, &bm);
  if (page && page->advance[code & 0xFF] < 0 && bm.advance >= 0) page->advance[code & 0xFF] = static_cast<int16_t>(bm.advance);
  if (!drawn || IsBlank(code) || bm.width <= 0 || bm.height <= 0) return;

  const int w = bm.width + 2 * e < f->cell_w ? bm.width + 2 * e : f->cell_w;
  const int h = bm.height + 2 * e < f->cell_h ? bm.height + 2 * e : f->cell_h;
  info.x = static_cast<int16_t>(bm.origin_x - e);
  info.y = static_cast<int16_t>(f->ascent - bm.origin_y - e);
  info.w = static_cast<int16_t>(w);
  info.h = static_cast<int16_t>(h);
  FontComposeCell(bm.bits, bm.width, bm.height, e, aa, dst, dst + f->cell_w * f->cell_h, w, h, f->cell_w);
}

}  // namespace

int FontCacheCreate(Font *f) {
  const plat::GlyphFaceMetrics m = plat::GlyphFaceMetricsOf(f->face);
  const bool edged = f->settings.type & kFontTypeEdge;
  const int e = edged ? f->settings.edge : 0;
  f->ascent = m.ascent;
  f->cell_w = (m.max_advance + 2 + 2 * e + 7) / 8 * 8;
  f->cell_h = (m.height + 2 * e + 1) / 2 * 2;
  if (f->cell_w < f->cell_h) f->cell_w = f->cell_h;
  f->bits_per_pixel = f->settings.type == 0 ? 1 : 8;
  int count = 0x50000 / (f->cell_w * f->cell_w);
  if (count < 20) count = 20;
  if (count > kFontMaxCells) count = kFontMaxCells;
  f->cell_count = count;
  f->cells_per_row = 1;
  f->clock_hand = 0;
  f->cells = static_cast<uint8_t *>(FERRO_ALLOC(CellBytes(f) * count));
  f->cell_info = static_cast<FontCell *>(FERRO_ALLOC(sizeof(FontCell) * count));
  if (!f->cells || !f->cell_info) {
    FontCacheRelease(f);
    return -1;
  }
  for (int i = 0; i < count; i++) f->cell_info[i] = FontCell{-1, 0, 0, 0, 0, 0, 0};
  return 0;
}

void FontCacheRelease(Font *f) {
  DrawQueueFlush();
  FERRO_FREE(f->cells);
  FERRO_FREE(f->cell_info);
  f->cells = nullptr;
  f->cell_info = nullptr;
  f->cell_count = 0;
  for (FontPage *&page : f->pages) {
    FERRO_FREE(page);
    page = nullptr;
  }
}

int FontCellOf(Font *f, int32_t code, const unsigned char *bytes, int n) {
  FontPage *page = PageOf(f, code, true);
  if (!page || !f->cell_count) return -1;
  const int known = page->cell[code & 0xFF];
  if (known >= 0) {
    f->cell_info[known].referenced = 1;
    f->cell_info[known].pin = f->serial;
    return known;
  }
  const int cell = TakeCell(f);
  if (cell < 0) return -1;
  const int32_t old = f->cell_info[cell].code;
  if (old >= 0) {
    if (FontPage *old_page = PageOf(f, old, false)) old_page->cell[old & 0xFF] = -1;
  }
  FillCell(f, cell, code, bytes, n, page);
  page->cell[code & 0xFF] = static_cast<int16_t>(cell);
  return cell;
}

int FontAdvanceOf(Font *f, int32_t code, const unsigned char *bytes, int n) {
  FontPage *page = PageOf(f, code, true);
  if (page && page->advance[code & 0xFF] >= 0) return page->advance[code & 0xFF];
  const uint32_t cp = plat::Cp932ToUnicodeFast(bytes, n);
  int advance = plat::GlyphAdvance(f->face, cp ? cp : '?', f->settings.type & kFontTypeAntialias);
  if (advance < 0) advance = 0;
  if (advance > 0x7FFF) advance = 0x7FFF;
  if (page) page->advance[code & 0xFF] = static_cast<int16_t>(advance);
  return advance;
}

}  // namespace ferro
