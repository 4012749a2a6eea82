// graph_color.h - the library's one description of pixel layouts: building
// ColorData records (from masks, and the standard layouts the decoders, the
// screen and the renderer use) and moving colours between them. Channels
// change width by the one rule of channel.h.
#pragma once

#include <cstdint>

#include "graphics/image.h"

namespace ferro {

// Fills `cd` for a pixel of `bit_depth` bits whose channels are the given
// masks (0 = channel absent). Each mask's position is its lowest set bit and
// its width the run of set bits from there; the stored mask is that run, so
// a mask with a gap (as a damaged file may give) cannot reach past its
// width. NoneMask gets the bits of the depth that belong to no channel. The
// palette is cleared. false (and `cd` zeroed) when the depth is not 8, 16,
// 24 or 32 or a mask has bits beyond it.
bool ColorDataFromMasks(ColorData *cd, int bit_depth, uint32_t red_mask, uint32_t green_mask,
                        uint32_t blue_mask, uint32_t alpha_mask);

// The standard layouts.
void ColorDataArgb32(ColorData *cd);    // A8 R8 G8 B8
void ColorDataXrgb32(ColorData *cd);    // R8 G8 B8, top byte unused (NoneMask 0xFF000000)
void ColorDataRgb24(ColorData *cd);     // bytes blue, green, red
void ColorDataRgb565(ColorData *cd);    // R5 G6 B5 in 16 bits
void ColorDataArgb565(ColorData *cd);   // R5 G6 B5 in the low 16 bits, alpha in bits 24-31
// 8-bit index into Palette (cleared); the masks are 24-bit RGB's, for the
// entries, and NoneMask is 0xFF000000.
void ColorDataPalette8(ColorData *cd);
void ColorDataGrey8(ColorData *cd);     // 8-bit palette, entry i = (i, i, i, 0)

// A standard layout built once, for code that keeps using it:
// LayoutOf<ColorDataRgb565>().
template <void (*Build)(ColorData *)>
const ColorData &LayoutOf() {
  static const ColorData layout = [] {
    ColorData cd;
    Build(&cd);
    return cd;
  }();
  return layout;
}

// True when `cd` describes palette indices (ColorDataPalette8's NoneMask,
// which no 8-bit layout made from masks can have: a one-channel picture of
// 8 bits is channels, not indices).
inline bool IsPaletteFormat(const ColorData &cd) { return cd.ColorBitDepth == 8 && cd.NoneMask == 0xFF000000; }

// A pixel of the format made from 8-bit channel values: each channel is cut
// to its width and moved to its position, plus NoneMask; alpha only when the
// format has it.
uint32_t PackColor(const ColorData &cd, int r, int g, int b, int a);
// The 0-255 channel values of a pixel (widened as in channel.h); alpha is 0
// when the format has none.
// Palette formats look the index up in the palette (alpha 0).
void UnpackColor(const ColorData &cd, uint32_t pixel, int *r, int *g, int *b, int *a);
// Moves a pixel from one format to another channel by channel (a narrower
// channel keeps the top bits, a wider one repeats its bits: channel.h). A source without
// alpha fills the destination's alpha with its full mask. The result carries
// the destination's NoneMask, so it compares equal to PackColor of the same
// colour. A palette source is looked up first; a palette destination is not
// supported (gives 0).
uint32_t ConvertPixel(const ColorData &from, const ColorData &to, uint32_t pixel);

// Reads and writes one pixel of PixelByte bytes (1-4, little-endian).
uint32_t ReadPixel(const uint8_t *p, int pixel_bytes);
void WritePixel(uint8_t *p, int pixel_bytes, uint32_t value);

}  // namespace ferro
