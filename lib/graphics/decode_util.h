// decode_util.h - what the image readers share: checked stream reads,
// little-endian fields, checked image allocation and the standard pixel
// layouts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/stream.h"
#include "graphics/channel.h"
#include "graphics/image.h"

namespace ferro::decode {

struct Input {
  const StreamOps *ops;
  void *stream;
};

// Length of the stream in bytes (the position is moved back), -1 when the
// stream cannot seek.
int64_t StreamLength(const Input &in);
bool SeekTo(const Input &in, int64_t position);
// Reads up to n bytes; the count actually read.
size_t ReadSome(const Input &in, void *buffer, size_t n);
// true when all n bytes were read.
bool ReadExact(const Input &in, void *buffer, size_t n);
// Reads the n bytes at position into a new tracked block; nullptr when the
// stream does not hold them all or memory runs out.
uint8_t *ReadBlock(const Input &in, int64_t position, size_t n);

inline uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Whether a picture of this size is within the limits (both sides >= 1).
bool SizeAllowed(int64_t width, int64_t height);
// Fills in the size and allocates pitch x height bytes (zeroed when asked).
// The format is left to the caller. false (and *out zeroed) when the size is
// not allowed, the pitch is shorter than width x pixel_bytes, or memory runs
// out.
bool AllocImage(GraphImage *out, int64_t width, int64_t height, int64_t pitch, int pixel_bytes, bool zero);
// Frees the pixels and zeroes the record.
void FreeImage(GraphImage *image);

// The standard layouts.
void SetArgb32(ColorData *c);
void SetRgb24(ColorData *c);
// 8-bit palette: masks as 24-bit RGB (for the entries), NoneMask 0xFF000000,
// palette all zero.
void SetPalette8(ColorData *c);
// 8-bit palette with entry i = (i, i, i, 0).
void SetGreyPalette8(ColorData *c);
// A layout from channel masks; the bits of the depth that no mask covers
// become NoneMask. false when a mask does not fit the depth or the depth is
// not 8, 16, 24 or 32.
bool SetFromMasks(ColorData *c, int bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);

// A channel value of `width` bits as 0-255: narrow channels widen by the
// library's one rule (channel.h), wide ones are scaled and rounded.
inline uint8_t ScaleTo8(uint32_t value, int width) {
  if (width <= 8) return ChannelTo8(value, width);
  const uint64_t max = (uint64_t{1} << width) - 1;
  return static_cast<uint8_t>((value * uint64_t{255} + max / 2) / max);
}

}  // namespace ferro::decode
