// decode_util.h - what the image readers share: little-endian fields and
// checked image allocation. Their pixel layouts come from graph_color.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/graph_color.h"
#include "graphics/image.h"

namespace ferro::decode {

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
// The end of a reader that decodes into a record of its own: hands the
// picture to the caller when ok, frees it otherwise. 0 or -1.
int HandOverImage(bool ok, GraphImage *image, GraphImage *out);

}  // namespace ferro::decode
