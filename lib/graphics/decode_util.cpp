// decode_util.cpp - shared pieces of the image readers.
#include "graphics/decode_util.h"

#include <cstring>

#include "core/memory.h"
#include "graphics/decode.h"

namespace ferro {

namespace {
constexpr long long kMaxPixels = static_cast<long long>(kMaxImageDimension) * kMaxImageDimension;
long long g_pixel_limit = kMaxPixels;
}  // namespace

void SetDecodePixelLimit(long long pixels) {
  // A value below 1 or above kMaxPixels restores the full limit, so SetDecodePixelLimit(0) undoes
  // a lowered one.
  g_pixel_limit = pixels < 1 || pixels > kMaxPixels ? kMaxPixels : pixels;
}

long long DecodePixelLimit() { return g_pixel_limit; }

namespace decode {

bool SizeAllowed(int64_t width, int64_t height) {
  // The per-side checks run first, so the product multiplies two bounded values in 64 bits; the
  // pixel limit can only narrow what the sides allow.
  return width >= 1 && height >= 1 && width <= kMaxImageDimension && height <= kMaxImageDimension &&
         width * height <= g_pixel_limit;
}

bool AllocImage(GraphImage *out, int64_t width, int64_t height, int64_t pitch, int pixel_bytes, bool zero) {
  memset(out, 0, sizeof *out);
  // The pitch must fit at least one row of pixels and at most 8 bytes a pixel plus 64: width 100
  // at 4 bytes allows pitches 400 to 864.
  if (!SizeAllowed(width, height) || pitch < width * pixel_bytes || pitch > width * 8 + 64) return false;
  const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
  void *data = zero ? FERRO_ALLOC_ZERO(bytes) : FERRO_ALLOC(bytes);
  if (!data) return false;
  out->Width = static_cast<int32_t>(width);
  out->Height = static_cast<int32_t>(height);
  out->Pitch = static_cast<int32_t>(pitch);
  out->GraphData = data;
  return true;
}

void FreeImage(GraphImage *image) {
  FERRO_FREE(image->GraphData);
  memset(image, 0, sizeof *image);
}

int HandOverImage(bool ok, GraphImage *image, GraphImage *out) {
  if (!ok) {
    FreeImage(image);
    return -1;
  }
  *out = *image;
  return 0;
}

}  // namespace decode
}  // namespace ferro
