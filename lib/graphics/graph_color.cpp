// graph_color.cpp - ColorData builders and colour conversions.
#include "graphics/graph_color.h"

#include <cstring>

#include "graphics/channel.h"

namespace ferro {
namespace {

// The position of a mask's lowest run of set bits, and the run's length.
struct Channel {
  uint8_t loc, width;
};

// Finds the lowest set bit, then counts set bits above it. 0x07E0 gives loc 5, width 6; 0x0F0F
// gives loc 0, width 4, ignoring the higher run.
Channel ChannelOf(uint32_t mask) {
  if (mask == 0) return {0, 0};
  int loc = 0;
  while (!(mask & (1u << loc))) loc++;
  int width = 0;
  while (loc + width < 32 && (mask & (1u << (loc + width)))) width++;
  return {static_cast<uint8_t>(loc), static_cast<uint8_t>(width)};
}

uint32_t MaskOf(int loc, int width) {
  if (width <= 0) return 0;
  // The shift is done in 64 bits so that a width of 32 yields 0xFFFFFFFF.
  const uint64_t bits = (uint64_t{1} << width) - 1;
  return static_cast<uint32_t>(bits << loc);
}

// An 8-bit value cut or widened to `width` bits.
uint32_t FitTo(int value, int width) { return ResizeChannel(static_cast<uint32_t>(value) & 0xFF, 8, width); }

uint32_t ChannelBits(uint32_t pixel, uint32_t mask, int loc) { return (pixel & mask) >> loc; }

// The palette entry of an index as a 0x00RRGGBB pixel of the 24-bit masks.
uint32_t PaletteRgb(const ColorData &cd, uint32_t index) {
  // Palette entries hold blue, green, red in bytes 0, 1 and 2.
  const uint8_t *e = cd.Palette[index & 0xFF];
  return (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
}

}  // namespace

bool ColorDataFromMasks(ColorData *cd, int bit_depth, uint32_t red_mask, uint32_t green_mask,
                        uint32_t blue_mask, uint32_t alpha_mask) {
  memset(cd, 0, sizeof(*cd));
  if (bit_depth != 8 && bit_depth != 16 && bit_depth != 24 && bit_depth != 32) return false;
  const uint32_t all = bit_depth == 32 ? 0xFFFFFFFFu : MaskOf(0, bit_depth);
  // Masks with bits beyond the depth are refused, and cd stays zeroed from the memset.
  if ((red_mask | green_mask | blue_mask | alpha_mask) & ~all) return false;
  cd->ColorBitDepth = static_cast<uint16_t>(bit_depth);
  cd->PixelByte = static_cast<uint16_t>(bit_depth / 8);
  const Channel r = ChannelOf(red_mask), g = ChannelOf(green_mask), b = ChannelOf(blue_mask),
                a = ChannelOf(alpha_mask);
  // Masks are rebuilt from the runs, so a mask with gaps keeps only its lowest run.
  cd->RedLoc = r.loc, cd->RedWidth = r.width, cd->RedMask = MaskOf(r.loc, r.width);
  cd->GreenLoc = g.loc, cd->GreenWidth = g.width, cd->GreenMask = MaskOf(g.loc, g.width);
  cd->BlueLoc = b.loc, cd->BlueWidth = b.width, cd->BlueMask = MaskOf(b.loc, b.width);
  cd->AlphaLoc = a.loc, cd->AlphaWidth = a.width, cd->AlphaMask = MaskOf(a.loc, a.width);
  // The bits of the depth that no channel uses. For ColorDataXrgb32 this is 0xFF000000.
  cd->NoneMask = all & ~(cd->RedMask | cd->GreenMask | cd->BlueMask | cd->AlphaMask);
  const Channel none = ChannelOf(cd->NoneMask);
  cd->NoneLoc = none.loc, cd->NoneWidth = none.width;
  return true;
}

void ColorDataArgb32(ColorData *cd) { ColorDataFromMasks(cd, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000); }
void ColorDataXrgb32(ColorData *cd) { ColorDataFromMasks(cd, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0); }
void ColorDataRgb24(ColorData *cd) { ColorDataFromMasks(cd, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0); }
void ColorDataRgb565(ColorData *cd) { ColorDataFromMasks(cd, 16, 0xF800, 0x07E0, 0x001F, 0); }

void ColorDataArgb565(ColorData *cd) {
  // 565 channels in a 32-bit pixel with alpha in the top byte, which leaves NoneMask 0x00FF0000
  // (loc 16, width 8).
  ColorDataFromMasks(cd, 32, 0xF800, 0x07E0, 0x001F, 0xFF000000);
}

void ColorDataPalette8(ColorData *cd) {
  // Starts from the 24-bit masks, then becomes a one-byte pixel whose top byte is counted as
  // unused.
  ColorDataRgb24(cd);
  cd->ColorBitDepth = 8;
  cd->PixelByte = 1;
  cd->NoneMask = 0xFF000000;
  cd->NoneLoc = 24;
  cd->NoneWidth = 8;
}

void ColorDataGrey8(ColorData *cd) {
  ColorDataPalette8(cd);
  for (int i = 0; i < 256; i++) {
    cd->Palette[i][0] = cd->Palette[i][1] = cd->Palette[i][2] = static_cast<uint8_t>(i);
    // The fourth byte of each entry is cleared.
    cd->Palette[i][3] = 0;
  }
}

uint32_t PackColor(const ColorData &cd, int r, int g, int b, int a) {
  // Each channel is fitted to its width, shifted and masked, and every NoneMask bit is set in the
  // result.
  uint32_t p = ((FitTo(r, cd.RedWidth) << cd.RedLoc) & cd.RedMask) +
               ((FitTo(g, cd.GreenWidth) << cd.GreenLoc) & cd.GreenMask) +
               ((FitTo(b, cd.BlueWidth) << cd.BlueLoc) & cd.BlueMask) + cd.NoneMask;
  // Alpha is packed only when the layout has an alpha channel.
  if (cd.AlphaWidth != 0) p += (FitTo(a, cd.AlphaWidth) << cd.AlphaLoc) & cd.AlphaMask;
  return p;
}

void UnpackColor(const ColorData &cd, uint32_t pixel, int *r, int *g, int *b, int *a) {
  // Palette pixels look up their low byte in the palette, and alpha is always 0.
  if (IsPaletteFormat(cd)) {
    const uint8_t *e = cd.Palette[pixel & 0xFF];
    *r = e[2], *g = e[1], *b = e[0], *a = 0;
    return;
  }
  *r = ChannelTo8(ChannelBits(pixel, cd.RedMask, cd.RedLoc), cd.RedWidth);
  *g = ChannelTo8(ChannelBits(pixel, cd.GreenMask, cd.GreenLoc), cd.GreenWidth);
  *b = ChannelTo8(ChannelBits(pixel, cd.BlueMask, cd.BlueLoc), cd.BlueWidth);
  *a = ChannelTo8(ChannelBits(pixel, cd.AlphaMask, cd.AlphaLoc), cd.AlphaWidth);
}

uint32_t ConvertPixel(const ColorData &from, const ColorData &to, uint32_t pixel) {
  // A palette target always gives 0.
  if (IsPaletteFormat(to)) return 0;
  // A palette pixel goes through its 0x00RRGGBB entry, read with the 24-bit masks.
  if (IsPaletteFormat(from)) return ConvertPixel(LayoutOf<ColorDataRgb24>(), to, PaletteRgb(from, pixel));
  auto move = [&](uint32_t mask, int loc, int width, uint32_t to_mask, int to_loc, int to_width) {
    // A channel missing on either side adds no bits.
    if (width == 0 || to_width == 0) return uint32_t{0};
    return (ResizeChannel(ChannelBits(pixel, mask, loc), width, to_width) << to_loc) & to_mask;
  };
  uint32_t out = move(from.RedMask, from.RedLoc, from.RedWidth, to.RedMask, to.RedLoc, to.RedWidth) |
                 move(from.GreenMask, from.GreenLoc, from.GreenWidth, to.GreenMask, to.GreenLoc, to.GreenWidth) |
                 move(from.BlueMask, from.BlueLoc, from.BlueWidth, to.BlueMask, to.BlueLoc, to.BlueWidth);
  // A source without alpha yields full alpha in a target that has it.
  if (from.AlphaWidth == 0)
    out |= to.AlphaMask;
  else
    out |= move(from.AlphaMask, from.AlphaLoc, from.AlphaWidth, to.AlphaMask, to.AlphaLoc, to.AlphaWidth);
  // Unused bits of the target are always set.
  return out | to.NoneMask;
}

// Bytes are read little-endian, and any size other than 1, 2 or 3 reads 4.
uint32_t ReadPixel(const uint8_t *p, int pixel_bytes) {
  switch (pixel_bytes) {
    case 1: return p[0];
    case 2: return p[0] | (uint32_t{p[1]} << 8);
    case 3: return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    default: return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  }
}

void WritePixel(uint8_t *p, int pixel_bytes, uint32_t value) {
  // Writes the low pixel_bytes bytes of value, little-endian, never more than 4.
  for (int i = 0; i < pixel_bytes && i < 4; i++) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace ferro
