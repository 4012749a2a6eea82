// font.h - font handles, the glyph cache and string drawing.
//
// A font handle binds a platform face (name, size, weight, italic) to a
// cache of rasterised characters. Each cached character keeps two coverage
// planes of 0..64, the edge and the glyph, so that drawing can apply the edge
// colour and the text colour separately; plain fonts use only 0 and 64.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/memimg.h"
#include "graphics/raster.h"

namespace ferro {

namespace plat {
struct GlyphFace;
}

constexpr int kFontCapacity = 40;
constexpr int kFontTypeEdge = 1;
constexpr int kFontTypeAntialias = 2;
constexpr int kFontMaxSize = 512;      // larger requests fail
constexpr int kFontMaxEdge = 64;       // larger edges are clamped
constexpr int kFontMaxCells = 2024;
// Bytes the glyph cells of one font may grow to.
constexpr size_t kFontCacheBudget = size_t{96} << 20;
constexpr int kFontFormatBuffer = 1024;

// One cached character.
struct FontCell {
  int32_t code;      // character code (lead << 8 | trail, or the byte); -1 free
  int16_t x, y;      // stored area's top-left relative to the pen and line top
  int16_t w, h;      // stored area (clipped to the cell)
  uint8_t referenced;  // used since the clock hand last passed
  uint32_t pin;        // the font's draw serial while a string needs it
};

// Per 256 character codes: the cell holding each (-1 none) and its advance
// (-1 unknown). Pages are made on first use.
struct FontPage {
  int16_t cell[256];
  int16_t advance[256];
};

struct FontSettings {
  char face[64];  // Shift-JIS; "" for the default face
  int size;
  int thickness;
  int type;
  int charset;
  int edge;
  int italic;
};

struct Font {
  int check;
  int *lost_flag;  // set to 1 when the font is deleted
  FontSettings settings;
  plat::GlyphFace *face;
  int ascent;
  int spacing;  // extra pixels after every character
  int cell_w, cell_h;
  int cell_count;
  int cells_per_row;  // 1: the cache is one column of cells
  int bits_per_pixel;
  int clock_hand;
  uint8_t *cells;    // cell_count cells: an edge plane, then a glyph plane,
                     // each cell_w x cell_h bytes of coverage 0..64
  FontCell *cell_info;
  FontPage *pages[256];
  uint32_t serial;     // counts strings drawn; cells pinned to it stay
  // Blended text is composed here first (colour in bits 0-23, coverage
  // 0..255 in bits 24-31) and then blended onto the target as one picture
  // with the renderer's alpha blit.
  uint32_t *screen;
  int screen_w, screen_h;
  uint32_t key;  // the draw screen's background, 0x00RRGGBB
};

// The default settings and the handle of the default font.
FontSettings DefaultFontSettings();
int DefaultFontHandle();

// Implementations (the caller holds the library lock).
int CreateFontImpl(const char *face, int size, int thickness, int type, int charset, int edge, int italic,
                   int slot, int check);
int DeleteFontImpl(int handle);
Font *FontFromHandle(int handle);
int DrawStringImpl(int x, int y, const char *text, uint32_t color, uint32_t edge_color, int handle);
int TextWidthImpl(const char *text, int handle);
// Deletes every live font and re-creates it in its own slot under its own
// handle (after the display lost its memory).
int RebuildAllFonts();
// Registers a variable set to 1 when the font is deleted.
void SetFontLostFlag(int handle, int *flag);

// Start and end of the font system (graphics start-up / shut-down).
int FontSystemStart();
void FontSystemEnd();

// Splitting strings: the byte length (1 or 2) of the character at p with
// the character set selector's lead-byte rule; a lead byte followed by the
// terminator counts as one byte.
int FontCharLength(const unsigned char *p, int charset);
// The character code of the 1 or 2 bytes at p.
inline int32_t FontCharCode(const unsigned char *p, int n) { return n == 2 ? (p[0] << 8) | p[1] : p[0]; }

// The glyph cache: the cell of a character, caching it when needed (-1 only
// when the cache cannot hold anything); and its advance.
int FontCellOf(Font *font, int32_t code, const unsigned char *bytes, int n);
int FontAdvanceOf(Font *font, int32_t code, const unsigned char *bytes, int n);
inline const uint8_t *FontCellPlane(const Font *font, int cell, int plane) {
  const size_t plane_bytes = static_cast<size_t>(font->cell_w) * font->cell_h;
  return font->cells + (static_cast<size_t>(cell) * 2 + plane) * plane_bytes;
}
// Frees the cache and its pages.
void FontCacheRelease(Font *font);
int FontCacheCreate(Font *font);

// The edge mask of an edge size: a (2e+1) x (2e+1) table of 0/1.
const uint8_t *FontEdgeMask(int edge);
// Fills the cleared edge and glyph planes of a cell area (w x h bytes,
// `stride` bytes a row) from a glyph bitmap of bw x bh (0/1, or 0..64 when
// `aa`) placed at (e, e), spreading the edge of size e around it. Without an
// edge the edge plane is a copy of the glyph. Pixels beyond w x h are
// dropped.
void FontComposeCell(const uint8_t *bits, int bw, int bh, int e, bool aa, uint8_t *edge, uint8_t *glyph, int w,
                     int h, int stride);

// Where text goes: the renderer's view of the draw target (pixels of the
// target's rectangle, X8R8G8B8 or R5G6B5), its clip area, the blend state,
// and the format colour values are made for (the screen's).
struct TextTarget {
  RasterTarget raster;
  ClipRect clip;
  int blend_mode, blend_param;
  uint32_t brightness;  // 0x00RRGGBB
  const ColorData *screen_format;
};
// 1 with a target, 0 when there is a target but nothing to draw on (an
// empty clip area), -1 when there is none.
int CurrentTextTarget(TextTarget *target);
// False while the target is fixed by SetTextTargetOverride.
bool TextTargetIsDrawTarget();
// Tests and benchmarks may fix the target (nullptr: the draw state again).
void SetTextTargetOverride(const TextTarget *target);
// After drawing: text on the front screen is shown at once.
void FinishTextDraw();

// The on-screen log's font: registers itself with the log.
void RegisterScreenLogFont();

}  // namespace ferro
