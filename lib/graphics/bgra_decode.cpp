// bgra_decode.cpp - the library's own raw format: "BGRA", a channel depth
// code, width and height (little-endian), then unaligned rows top-down of
// 8-bit or 16-bit blue, green, red and alpha.
#include <cstring>

#include "graphics/decode.h"
#include "graphics/decode_util.h"

namespace ferro {

int DecodeBgra(ByteSpan bytes, GraphImage *out) {
  memset(out, 0, sizeof *out);
  constexpr size_t kHeaderSize = 16;
  const uint8_t *header = bytes.At(0, kHeaderSize);
  if (!header || memcmp(header, "BGRA", 4) != 0) return -1;
  const uint32_t depth = decode::Le32(header + 4);
  if (depth != 0x08080808 && depth != 0x10101010) return -1;
  const int64_t width = static_cast<int32_t>(decode::Le32(header + 8));
  const int64_t height = static_cast<int32_t>(decode::Le32(header + 12));
  if (!decode::SizeAllowed(width, height)) return -1;
  const int64_t samples = width * height * 4;
  const uint8_t *source = bytes.At(kHeaderSize, static_cast<uint64_t>(samples) * (depth == 0x08080808 ? 1 : 2));
  if (!source) return -1;  // cut short
  if (!decode::AllocImage(out, width, height, width * 4, 4, false)) return -1;
  ColorDataArgb32(&out->ColorData);
  auto *pixels = static_cast<uint8_t *>(out->GraphData);
  if (depth == 0x08080808) {
    memcpy(pixels, source, static_cast<size_t>(samples));
  } else {
    // 16-bit channels, little-endian: keep the high byte of each.
    for (int64_t i = 0; i < samples; ++i) pixels[i] = source[2 * i + 1];
  }
  return 0;
}

}  // namespace ferro
