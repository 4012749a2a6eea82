// bgra_decode.cpp - the library's own raw format: "BGRA", a channel depth
// code, width and height (little-endian), then unaligned rows top-down of
// 8-bit or 16-bit blue, green, red and alpha.
#include <cstring>

#include "graphics/decode.h"
#include "graphics/decode_util.h"

namespace ferro {

int DecodeBgra(const StreamOps *ops, void *stream, GraphImage *out) {
  memset(out, 0, sizeof *out);
  const decode::Input in{ops, stream};
  uint8_t header[16];
  if (!decode::ReadExact(in, header, sizeof header) || memcmp(header, "BGRA", 4) != 0) return -1;
  const uint32_t depth = decode::Le32(header + 4);
  if (depth != 0x08080808 && depth != 0x10101010) return -1;
  const int64_t width = static_cast<int32_t>(decode::Le32(header + 8));
  const int64_t height = static_cast<int32_t>(decode::Le32(header + 12));
  if (!decode::SizeAllowed(width, height)) return -1;
  const int64_t start = in.ops->tell(in.stream);
  const int64_t length = decode::StreamLength(in);
  const int64_t source_bytes = width * height * (depth == 0x08080808 ? 4 : 8);
  if (start < 0 || length - start < source_bytes) return -1;  // cut short
  if (!decode::AllocImage(out, width, height, width * 4, 4, false)) return -1;
  ColorDataArgb32(&out->ColorData);
  auto *pixels = static_cast<uint8_t *>(out->GraphData);

  if (depth == 0x08080808) {
    if (decode::ReadExact(in, pixels, static_cast<size_t>(source_bytes))) return 0;
  } else {
    // 16-bit channels: keep the high byte of each, one row at a time.
    uint8_t row[8 * 1024];
    const size_t row_bytes = static_cast<size_t>(width) * 8;
    uint8_t *dst = pixels;
    bool ok = true;
    for (int64_t y = 0; y < height && ok; ++y) {
      for (size_t done = 0; done < row_bytes && ok; done += sizeof row) {
        const size_t n = row_bytes - done < sizeof row ? row_bytes - done : sizeof row;
        ok = decode::ReadExact(in, row, n);
        for (size_t i = 1; ok && i < n; i += 2) *dst++ = row[i];
      }
    }
    if (ok) return 0;
  }
  decode::FreeImage(out);
  return -1;
}

}  // namespace ferro
