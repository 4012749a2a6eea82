// image.h - pixel layouts (ColorData) and in-memory images (GraphImage).
#pragma once

#include <cstdint>

namespace ferro {

struct ColorData {
  uint16_t ColorBitDepth;  // 8, 16, 24 or 32
  uint16_t PixelByte;
  uint8_t RedWidth, GreenWidth, BlueWidth, AlphaWidth;
  uint8_t RedLoc, GreenLoc, BlueLoc, AlphaLoc;
  uint32_t RedMask, GreenMask, BlueMask, AlphaMask;
  uint32_t NoneMask;
  uint8_t Palette[256][4];  // blue, green, red, reserved
  uint8_t NoneLoc, NoneWidth;
};

// What every decoder produces: rows top-down, Pitch bytes apart. GraphData is
// a tracked block (memory.h) owned by the image's holder.
struct GraphImage {
  ::ferro::ColorData ColorData;
  int32_t Width, Height;
  int32_t Pitch;
  void *GraphData;
};

// Sanity limit for any decoded picture.
constexpr int kMaxImageDimension = 16384;

}  // namespace ferro
