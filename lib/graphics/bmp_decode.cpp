// bmp_decode.cpp - Windows and OS/2 bitmaps.
//
// RLE8, RLE4, 4-bit, 8-bit and 24-bit files keep their own layout (8-bit
// palette or 24-bit RGB); every other variant (1, 2, 16 and 32 bits, bit
// fields) is converted to 24-bit RGB, rows top-down.
#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "graphics/decode.h"
#include "graphics/decode_util.h"

namespace ferro {

namespace {

using decode::Le16;
using decode::Le32;

constexpr int kFileHeaderSize = 14;

struct BmpInfo {
  int64_t width = 0, height = 0;  // height > 0
  bool top_down = false;
  int bits = 0;
  uint32_t compression = 0;
  uint32_t masks[4] = {};  // red, green, blue, alpha (bit fields)
  int palette_count = 0;   // entries the file holds (at most 256)
  int64_t row_bytes = 0;   // one stored row, padded to 4 bytes
  uint8_t palette[256][4] = {};  // blue, green, red, 0
};

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// Reads both headers and the palette. The palette starts right after the
// header size the file states (40, 108, 124 or an OS/2 size), not at a fixed
// offset, so files with the larger headers keep their colours.
bool ReadHeaders(ByteSpan bytes, BmpInfo *bmp, uint32_t *pixel_offset) {
  const uint8_t *file_header = bytes.At(0, kFileHeaderSize);
  if (!file_header || file_header[0] != 'B' || file_header[1] != 'M') return false;
  *pixel_offset = Le32(file_header + 10);

  const uint8_t *size_field = bytes.At(kFileHeaderSize, 4);
  if (!size_field) return false;
  const uint32_t header_size = Le32(size_field);
  if (header_size < 12 || header_size > 0x10000) return false;
  // The fields read below lie in the first 64 bytes; a shorter header leaves
  // the rest of them zero.
  uint8_t info[64] = {};
  const size_t want = header_size < sizeof info ? header_size : sizeof info;
  const uint8_t *stored = bytes.At(kFileHeaderSize, want);
  if (!stored) return false;
  memcpy(info, stored, want);

  int palette_entry_bytes = 4;
  int64_t height = 0;
  uint32_t used_colours = 0;
  if (header_size == 12) {  // OS/2 1.x core header: 16-bit sizes, 3-byte palette entries
    bmp->width = Le16(info + 4);
    height = Le16(info + 6);
    bmp->bits = Le16(info + 10);
    palette_entry_bytes = 3;
  } else if (header_size >= 16) {
    bmp->width = static_cast<int32_t>(Le32(info + 4));
    height = static_cast<int32_t>(Le32(info + 8));
    bmp->bits = Le16(info + 14);
    bmp->compression = header_size >= 20 ? Le32(info + 16) : kRgb;
    used_colours = header_size >= 36 ? Le32(info + 32) : 0;
  } else {
    return false;
  }
  bmp->top_down = height < 0;
  bmp->height = height < 0 ? -height : height;
  if (!decode::SizeAllowed(bmp->width, bmp->height)) return false;

  switch (bmp->bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  const uint32_t c = bmp->compression;
  const bool ok = c == kRgb || (c == kRle8 && bmp->bits == 8) || (c == kRle4 && bmp->bits == 4) ||
                  ((c == kBitFields || c == kAlphaBitFields) && (bmp->bits == 16 || bmp->bits == 32));
  if (!ok) return false;
  bmp->row_bytes = ((bmp->width * bmp->bits + 7) / 8 + 3) / 4 * 4;

  // Bit fields: three masks (four with alpha) after the 40-byte part of the
  // header; the V4 and V5 headers hold them in the same place.
  if (c == kBitFields || c == kAlphaBitFields) {
    const size_t count = c == kAlphaBitFields ? 16 : 12;
    const uint8_t *masks = header_size >= 40 + count ? info + 40 : bytes.At(kFileHeaderSize + 40, count);
    if (!masks) return false;
    for (size_t i = 0; i < count / 4; ++i) bmp->masks[i] = Le32(masks + 4 * i);
  }

  if (bmp->bits <= 8) {
    int count = 1 << bmp->bits;
    if (used_colours > 0 && used_colours < static_cast<uint32_t>(count)) count = static_cast<int>(used_colours);
    const uint64_t palette_start = kFileHeaderSize + uint64_t{header_size};
    if (palette_start > bytes.size) return false;
    // A short palette keeps the entries it has; the rest stay black.
    const uint64_t stored_entries = (bytes.size - palette_start) / palette_entry_bytes;
    bmp->palette_count = stored_entries < static_cast<uint64_t>(count) ? static_cast<int>(stored_entries) : count;
    const uint8_t *raw = bytes.At(palette_start, uint64_t(bmp->palette_count) * palette_entry_bytes);
    for (int i = 0; i < bmp->palette_count; ++i) {
      const uint8_t *e = raw + i * palette_entry_bytes;
      bmp->palette[i][0] = e[0];
      bmp->palette[i][1] = e[1];
      bmp->palette[i][2] = e[2];
    }
  }
  return true;
}

// Index of the output row that stored row y (counted in file order) lands in.
inline int64_t OutRow(const BmpInfo &bmp, int64_t y) { return bmp.top_down ? y : bmp.height - 1 - y; }

void SetPaletteImage(const BmpInfo &bmp, GraphImage *out) {
  ColorDataPalette8(&out->ColorData);
  memcpy(out->ColorData.Palette, bmp.palette, sizeof bmp.palette);
}

// Whether run-length data of `data_bytes` bytes can describe the picture.
// A two-byte code draws at most 255 pixels or ends a row; a delta may skip
// further, so four times what the codes could cover is taken. Anything
// beyond is refused before its pixels are allocated: a few bytes must not
// ask for a gigabyte.
bool RleDataCanDescribe(const BmpInfo &bmp, int64_t data_bytes) {
  constexpr int64_t kSlack = 4;
  const int64_t codes = data_bytes / 2 + 1;
  const int64_t pixels_per_code = bmp.width > 255 ? bmp.width : 255;
  return bmp.width * bmp.height <= kSlack * codes * pixels_per_code;
}

// RLE8 and RLE4: count/value runs, escapes for end of line, end of picture,
// delta moves and literal runs. Pixels that land outside the picture are
// dropped; data that ends early leaves the rest at index 0.
bool DecodeRle(const BmpInfo &bmp, const uint8_t *data, size_t size, GraphImage *out) {
  const int64_t pitch = (bmp.width + 3) / 4 * 4;
  if (!decode::AllocImage(out, bmp.width, bmp.height, pitch, 1, true)) return false;
  SetPaletteImage(bmp, out);
  auto *pixels = static_cast<uint8_t *>(out->GraphData);
  const bool four = bmp.compression == kRle4;
  int64_t x = 0, y = 0;
  size_t pos = 0;
  auto put = [&](uint8_t v) {
    if (x < bmp.width && y < bmp.height) pixels[OutRow(bmp, y) * pitch + x] = v;
    ++x;
  };
  while (pos + 1 < size && y < bmp.height) {
    const uint8_t count = data[pos], value = data[pos + 1];
    pos += 2;
    if (count > 0) {
      for (int i = 0; i < count && x < bmp.width; ++i) {
        put(four ? static_cast<uint8_t>(i & 1 ? value & 15 : value >> 4) : value);
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      break;
    } else if (value == 2) {  // delta
      if (pos + 1 >= size) break;
      x += data[pos];
      y += data[pos + 1];
      pos += 2;
    } else {  // literal run of `value` pixels, padded to an even byte count
      const size_t bytes = four ? (value + 1u) / 2 : value;
      if (bytes > size - pos) break;
      for (int i = 0; i < value; ++i) {
        const uint8_t b = data[pos + (four ? i / 2 : i)];
        put(four ? static_cast<uint8_t>(i & 1 ? b & 15 : b >> 4) : b);
      }
      pos += bytes + (bytes & 1);
    }
  }
  return true;
}

// 4-bit and 8-bit stored rows become an 8-bit palette image.
bool DecodeIndexed(const BmpInfo &bmp, const uint8_t *data, GraphImage *out) {
  const int64_t pitch = (bmp.width + 3) / 4 * 4;
  if (!decode::AllocImage(out, bmp.width, bmp.height, pitch, 1, true)) return false;
  SetPaletteImage(bmp, out);
  auto *pixels = static_cast<uint8_t *>(out->GraphData);
  for (int64_t y = 0; y < bmp.height; ++y) {
    const uint8_t *src = data + y * bmp.row_bytes;
    uint8_t *dst = pixels + OutRow(bmp, y) * pitch;
    if (bmp.bits == 8) {
      memcpy(dst, src, static_cast<size_t>(bmp.width));
    } else {
      for (int64_t x = 0; x < bmp.width; ++x) dst[x] = x & 1 ? src[x / 2] & 15 : src[x / 2] >> 4;
    }
  }
  return true;
}

bool DecodeRgb24(const BmpInfo &bmp, const uint8_t *data, GraphImage *out) {
  if (!decode::AllocImage(out, bmp.width, bmp.height, bmp.row_bytes, 3, false)) return false;
  ColorDataRgb24(&out->ColorData);
  auto *pixels = static_cast<uint8_t *>(out->GraphData);
  for (int64_t y = 0; y < bmp.height; ++y) {
    memcpy(pixels + OutRow(bmp, y) * bmp.row_bytes, data + y * bmp.row_bytes, static_cast<size_t>(bmp.row_bytes));
  }
  return true;
}

// 1, 2, 16 and 32 bits and bit fields: converted to 24-bit RGB.
bool DecodeConverted(const BmpInfo &bmp, const uint8_t *data, GraphImage *out) {
  const int64_t pitch = (bmp.width * 3 + 3) / 4 * 4;
  if (!decode::AllocImage(out, bmp.width, bmp.height, pitch, 3, true)) {
    if (decode::SizeAllowed(bmp.width, bmp.height)) {
      WriteLog("２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
    }
    return false;
  }
  ColorDataRgb24(&out->ColorData);
  uint32_t masks[3] = {bmp.masks[0], bmp.masks[1], bmp.masks[2]};
  if (bmp.compression == kRgb) {
    if (bmp.bits == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
      masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    }
  }
  // The pixels are read as 32-bit values, so any mask of the file fits.
  ColorData fields;
  ColorDataFromMasks(&fields, 32, masks[0], masks[1], masks[2], 0);
  auto *pixels = static_cast<uint8_t *>(out->GraphData);
  for (int64_t y = 0; y < bmp.height; ++y) {
    const uint8_t *src = data + y * bmp.row_bytes;
    uint8_t *dst = pixels + OutRow(bmp, y) * pitch;
    for (int64_t x = 0; x < bmp.width; ++x, dst += 3) {
      if (bmp.bits <= 8) {
        const int per_byte = 8 / bmp.bits;
        const int shift = 8 - bmp.bits * (1 + static_cast<int>(x % per_byte));
        const int index = src[x / per_byte] >> shift & ((1 << bmp.bits) - 1);
        memcpy(dst, bmp.palette[index], 3);
        continue;
      }
      const uint32_t pixel = bmp.bits == 16 ? Le16(src + x * 2) : Le32(src + x * 4);
      int r, g, b, a;
      UnpackColor(fields, pixel, &r, &g, &b, &a);
      dst[0] = static_cast<uint8_t>(b);
      dst[1] = static_cast<uint8_t>(g);
      dst[2] = static_cast<uint8_t>(r);
    }
  }
  return true;
}

}  // namespace

int DecodeBmp(ByteSpan bytes, GraphImage *out) {
  memset(out, 0, sizeof *out);
  BmpInfo bmp;
  uint32_t pixel_offset = 0;
  if (!ReadHeaders(bytes, &bmp, &pixel_offset)) return -1;
  const int64_t length = static_cast<int64_t>(bytes.size);
  if (pixel_offset >= length) return -1;

  const bool rle = bmp.compression == kRle8 || bmp.compression == kRle4;
  // Stored rows must all be there (the last row's padding may be missing);
  // run-length data is taken as far as the file goes.
  const int64_t available = length - pixel_offset;
  int64_t need = available;
  if (!rle) {
    need = bmp.row_bytes * bmp.height;
    const int64_t last_row = (bmp.width * bmp.bits + 7) / 8;
    if (available < need - bmp.row_bytes + last_row) return -1;
    if (available < need) need = available;
  } else if (!RleDataCanDescribe(bmp, available)) {
    return -1;
  }
  const uint8_t *data = bytes.At(pixel_offset, static_cast<uint64_t>(need));
  if (!data) return -1;
  uint8_t *padded = nullptr;
  if (!rle && need < bmp.row_bytes * bmp.height) {  // give the short last row its padding back
    padded = static_cast<uint8_t *>(FERRO_ALLOC_ZERO(static_cast<size_t>(bmp.row_bytes * bmp.height)));
    if (!padded) return -1;
    memcpy(padded, data, static_cast<size_t>(need));
    data = padded;
  }

  bool ok;
  if (rle) {
    ok = DecodeRle(bmp, data, static_cast<size_t>(need), out);
  } else if (bmp.compression == kRgb && (bmp.bits == 4 || bmp.bits == 8)) {
    ok = DecodeIndexed(bmp, data, out);
  } else if (bmp.compression == kRgb && bmp.bits == 24) {
    ok = DecodeRgb24(bmp, data, out);
  } else {
    ok = DecodeConverted(bmp, data, out);
  }
  FERRO_FREE(padded);
  if (!ok) {
    decode::FreeImage(out);
    return -1;
  }
  return 0;
}

}  // namespace ferro
