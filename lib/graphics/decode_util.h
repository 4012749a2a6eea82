// decode_util.h - what the image readers share: checked stream reads,
// little-endian fields and checked image allocation. Their pixel layouts
// come from graph_color.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/stream.h"
#include "graphics/graph_color.h"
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

}  // namespace ferro::decode
