// platform_glyph.h - faces and glyph bitmaps for the font module.
//
// A face is opened from a Windows face name as the game gives it (Shift-JIS
// bytes, "" for the library's default face). The names the game uses are
// mapped to installed Japanese fonts through a small table, and anything
// else goes through fontconfig, falling back to any Japanese Gothic face.
// Glyphs come out as one byte per pixel: 0/1 for plain fonts, 0..64 for
// anti-aliased ones, with the metrics a layout needs.
#pragma once

#include <cstdint>

namespace ferro::plat {

struct GlyphFace;

struct GlyphFaceMetrics {
  int height;       // height of the tallest glyphs (at least the size)
  int ascent;       // baseline below the cell top
  int max_advance;  // widest advance of the face at this size
};

// Opens a face of `pixel_size` cell height. `weight` is 100..900 (600 and up
// emboldens a face that has no bold of its own). nullptr when no face at all
// can be found or the size is unusable.
GlyphFace *OpenGlyphFace(const char *face_name, int pixel_size, int weight, bool italic);
void CloseGlyphFace(GlyphFace *face);
GlyphFaceMetrics GlyphFaceMetricsOf(const GlyphFace *face);
// The file the face was loaded from (for the log and tests).
const char *GlyphFaceFile(const GlyphFace *face);

struct GlyphBitmap {
  int advance;         // pen increment in pixels
  int origin_x;        // black box left relative to the pen
  int origin_y;        // black box top above the baseline
  int width, height;   // black box; 0 x 0 for blanks
  const uint8_t *bits; // width x height bytes, rows top-down; valid until the
                       // next call on the same face
};

// Rasterises one Unicode character. Plain: every byte 0 or 1; anti-aliased:
// 0..64. False when the face cannot render it at all (the caller may draw
// nothing and use `advance`, which is still set when known).
bool RenderGlyph(GlyphFace *face, uint32_t code_point, bool antialias, GlyphBitmap *out);
// The advance of one character without rasterising it (the same as
// RenderGlyph's with the same `antialias`); -1 when unknown.
int GlyphAdvance(GlyphFace *face, uint32_t code_point, bool antialias);

// The Unicode code point of a CP932 character (one byte below 0x80 or
// 0xA1..0xDF; two bytes otherwise). Table-driven; 0 when it has none.
uint32_t Cp932ToUnicodeFast(const unsigned char *bytes, int n);

}  // namespace ferro::plat
