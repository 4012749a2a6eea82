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
  g_pixel_limit = pixels < 1 || pixels > kMaxPixels ? kMaxPixels : pixels;
}

long long DecodePixelLimit() { return g_pixel_limit; }

namespace decode {

int64_t StreamLength(const Input &in) {
  const int64_t here = in.ops->tell(in.stream);
  if (here < 0 || in.ops->seek(in.stream, 0, 2) != 0) return -1;
  const int64_t end = in.ops->tell(in.stream);
  if (in.ops->seek(in.stream, here, 0) != 0) return -1;
  return end;
}

bool SeekTo(const Input &in, int64_t position) {
  return position >= 0 && in.ops->seek(in.stream, position, 0) == 0 && in.ops->tell(in.stream) == position;
}

size_t ReadSome(const Input &in, void *buffer, size_t n) {
  if (n == 0) return 0;
  const size_t got = in.ops->read(buffer, 1, n, in.stream);
  return got > n ? n : got;
}

bool ReadExact(const Input &in, void *buffer, size_t n) { return ReadSome(in, buffer, n) == n; }

uint8_t *ReadBlock(const Input &in, int64_t position, size_t n) {
  const int64_t length = StreamLength(in);
  if (length < 0 || position < 0 || position > length || static_cast<uint64_t>(length - position) < n) return nullptr;
  if (!SeekTo(in, position)) return nullptr;
  auto *block = static_cast<uint8_t *>(FERRO_ALLOC(n ? n : 1));
  if (!block) return nullptr;
  if (!ReadExact(in, block, n)) {
    FERRO_FREE(block);
    return nullptr;
  }
  return block;
}

bool SizeAllowed(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxImageDimension && height <= kMaxImageDimension &&
         width * height <= g_pixel_limit;
}

bool AllocImage(GraphImage *out, int64_t width, int64_t height, int64_t pitch, int pixel_bytes, bool zero) {
  memset(out, 0, sizeof *out);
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

namespace {

// Position of the lowest set bit and the run of set bits from there.
void MaskRun(uint32_t mask, uint8_t *loc, uint8_t *width) {
  *loc = 0;
  *width = 0;
  if (!mask) return;
  int l = 0;
  while (!(mask >> l & 1)) ++l;
  int w = 0;
  while (l + w < 32 && (mask >> (l + w) & 1)) ++w;
  *loc = static_cast<uint8_t>(l);
  *width = static_cast<uint8_t>(w);
}

}  // namespace

bool SetFromMasks(ColorData *c, int bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  const uint32_t all = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  if ((red | green | blue | alpha) & ~all) return false;
  memset(c, 0, sizeof *c);
  c->ColorBitDepth = static_cast<uint16_t>(bits);
  c->PixelByte = static_cast<uint16_t>(bits / 8);
  c->RedMask = red;
  c->GreenMask = green;
  c->BlueMask = blue;
  c->AlphaMask = alpha;
  MaskRun(red, &c->RedLoc, &c->RedWidth);
  MaskRun(green, &c->GreenLoc, &c->GreenWidth);
  MaskRun(blue, &c->BlueLoc, &c->BlueWidth);
  MaskRun(alpha, &c->AlphaLoc, &c->AlphaWidth);
  c->NoneMask = all & ~(red | green | blue | alpha);
  MaskRun(c->NoneMask, &c->NoneLoc, &c->NoneWidth);
  return true;
}

void SetArgb32(ColorData *c) { SetFromMasks(c, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000); }

void SetRgb24(ColorData *c) { SetFromMasks(c, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0); }

void SetPalette8(ColorData *c) {
  memset(c, 0, sizeof *c);
  c->ColorBitDepth = 8;
  c->PixelByte = 1;
  c->RedWidth = c->GreenWidth = c->BlueWidth = 8;
  c->RedLoc = 16;
  c->GreenLoc = 8;
  c->RedMask = 0xFF0000;
  c->GreenMask = 0x00FF00;
  c->BlueMask = 0x0000FF;
  c->NoneMask = 0xFF000000;
  c->NoneLoc = 24;
  c->NoneWidth = 8;
}

void SetGreyPalette8(ColorData *c) {
  SetPalette8(c);
  for (int i = 0; i < 256; ++i) {
    c->Palette[i][0] = c->Palette[i][1] = c->Palette[i][2] = static_cast<uint8_t>(i);
  }
}

}  // namespace decode
}  // namespace ferro
