// tga_decode.cpp - Truevision TGA: colour-mapped and true-colour, plain
// (types 1, 2) and run-length encoded (types 9, 10), 16, 24 or 32 bits.
//
// Colour-mapped pictures are expanded to their map's colours; the result is
// A1R5G5B5, 24-bit RGB or 32-bit ARGB by the depth of the colours.
#include <cstring>

#include "core/memory.h"
#include "graphics/decode.h"
#include "graphics/decode_util.h"

namespace ferro {

namespace {

constexpr int kHeaderSize = 18;
constexpr int kFooterSize = 26;

// True when the file ends in a TGA 2.0 footer. Its 26 bytes are then no
// part of the picture data; a file without one has picture data up to its
// very end.
bool HasFooter(ByteSpan bytes) {
  if (bytes.size < kHeaderSize + kFooterSize) return false;
  const uint8_t *footer = bytes.At(bytes.size - kFooterSize, kFooterSize);
  return memcmp(footer + 8, "TRUEVISION-XFILE", 16) == 0;
}

void SetFormat(int bits, bool alpha, ColorData *c) {
  if (bits == 16) {
    ColorDataFromMasks(c, 16, 0x7C00, 0x03E0, 0x001F, alpha ? 0x8000 : 0);
  } else if (bits == 24) {
    ColorDataRgb24(c);
  } else {
    ColorDataFromMasks(c, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, alpha ? 0xFF000000 : 0);
  }
}

// Whether any pixel has a bit set in its alpha position (the top bit of a
// 16-bit pixel, the top byte of a 32-bit one).
bool AnyAlphaBits(const uint8_t *pixels, size_t count, int bytes) {
  const uint8_t mask = bytes == 2 ? 0x80 : 0xFF;
  for (size_t i = 0; i < count; ++i) {
    if (pixels[i * bytes + bytes - 1] & mask) return true;
  }
  return false;
}

// Turns the stored pixels (or palette indices) into `count` pixels of
// `bytes` each. Run-length data is a flat stream of packets that may cross
// rows; it stops once the picture is full. false when the data ends first.
bool Unpack(const uint8_t *data, size_t size, bool rle, bool mapped, const uint8_t (*palette)[4], int bytes,
            size_t count, uint8_t *dst) {
  const size_t in_bytes = mapped ? 1 : static_cast<size_t>(bytes);
  auto emit = [&](const uint8_t *src, uint8_t *to) { memcpy(to, mapped ? palette[*src] : src, static_cast<size_t>(bytes)); };
  size_t pos = 0, done = 0;
  if (!rle) {
    if (size / in_bytes < count) return false;
    for (; done < count; ++done, pos += in_bytes) emit(data + pos, dst + done * bytes);
    return true;
  }
  while (done < count) {
    if (pos >= size) return false;
    const uint8_t packet = data[pos++];
    size_t n = (packet & 0x7Fu) + 1;
    if (n > count - done) n = count - done;
    if (packet & 0x80) {
      if (size - pos < in_bytes) return false;
      for (size_t i = 0; i < n; ++i) emit(data + pos, dst + (done + i) * bytes);
      pos += in_bytes;
    } else {
      if ((size - pos) / in_bytes < n) return false;
      for (size_t i = 0; i < n; ++i, pos += in_bytes) emit(data + pos, dst + (done + i) * bytes);
    }
    done += n;
  }
  return true;
}

}  // namespace

int DecodeTga(ByteSpan bytes, GraphImage *out) {
  memset(out, 0, sizeof *out);
  const uint8_t *h = bytes.At(0, kHeaderSize);
  if (!h) return -1;
  const int64_t length = static_cast<int64_t>(bytes.size);
  const int64_t data_end = HasFooter(bytes) ? length - kFooterSize : length;
  const int id_length = h[0], map_type = h[1], type = h[2];
  const int map_first = decode::Le16(h + 3), map_length = decode::Le16(h + 5), map_bits = h[7];
  const int width = decode::Le16(h + 12), height = decode::Le16(h + 14), pixel_bits = h[16];
  const int descriptor = h[17];
  if (type != 1 && type != 2 && type != 9 && type != 10) return -1;
  // The origin (offsets 8 and 10) only says where the picture goes on a
  // screen; many writers store the height there for top-down files.
  if (width > 4095 || height >= 4096 || !decode::SizeAllowed(width, height)) return -1;
  const bool mapped = type == 1 || type == 9;
  const int bits = mapped ? map_bits : pixel_bits;
  if (bits != 16 && bits != 24 && bits != 32) return -1;
  if (map_type > 1 || (mapped && (map_type != 1 || pixel_bits != 8))) return -1;
  // The palette table holds 256 entries; a map that does not fit is refused.
  if (map_type == 1 && mapped && map_first + map_length > 256) return -1;
  const int pixel_bytes = bits / 8;

  // Colour map (skipped for true-colour files that carry one anyway).
  int64_t position = kHeaderSize + id_length;
  uint8_t palette[256][4] = {};
  if (map_type == 1) {
    const int entry_bytes = (map_bits + 7) / 8;
    if (mapped) {
      const uint8_t *raw = bytes.At(static_cast<uint64_t>(position), uint64_t(map_length) * entry_bytes);
      if (!raw) return -1;
      for (int i = 0; i < map_length; ++i) {
        memcpy(palette[map_first + i], raw + i * entry_bytes, static_cast<size_t>(pixel_bytes));
      }
    }
    position += static_cast<int64_t>(map_length) * entry_bytes;
  }
  if (position > data_end) return -1;

  // The least data that can fill the picture: every pixel stored, or one
  // 128-pixel run packet after another.
  const size_t count = static_cast<size_t>(width) * height;
  const bool rle = type >= 9;
  const size_t in_bytes = mapped ? 1 : static_cast<size_t>(pixel_bytes);
  const size_t least = rle ? (count + 127) / 128 * (1 + in_bytes) : count * in_bytes;
  if (static_cast<size_t>(data_end - position) < least) return -1;
  const uint8_t *data = bytes.At(static_cast<uint64_t>(position), static_cast<uint64_t>(data_end - position));
  if (!data) return -1;
  if (!decode::AllocImage(out, width, height, static_cast<int64_t>(width) * pixel_bytes, pixel_bytes, false)) return -1;
  auto *pixels = static_cast<uint8_t *>(out->GraphData);
  const bool ok =
      Unpack(data, static_cast<size_t>(data_end - position), rle, mapped, palette, pixel_bytes, count, pixels);
  if (!ok) {
    decode::FreeImage(out);
    return -1;
  }
  // Writers that store no alpha say so with 0 alpha bits in the descriptor
  // and leave those bits 0; read as alpha, such a picture would be
  // invisible. Files that say 0 but fill the bits keep them as alpha.
  const bool no_alpha = bits != 24 && (descriptor & 0x0F) == 0 && !AnyAlphaBits(pixels, count, pixel_bytes);
  SetFormat(bits, !no_alpha, &out->ColorData);

  // Bit 5 clear: rows stored bottom-up; bit 4 set: pixels right to left.
  const bool flip_rows = (descriptor & 0x20) == 0, flip_columns = (descriptor & 0x10) != 0;
  if (flip_rows || flip_columns) {
    const size_t pitch = static_cast<size_t>(out->Pitch);
    auto *turned = static_cast<uint8_t *>(FERRO_ALLOC(pitch * height));
    if (!turned) {
      decode::FreeImage(out);
      return -1;
    }
    for (int y = 0; y < height; ++y) {
      const uint8_t *src = pixels + pitch * (flip_rows ? height - 1 - y : y);
      uint8_t *dst = turned + pitch * y;
      if (!flip_columns) {
        memcpy(dst, src, pitch);
        continue;
      }
      for (int x = 0; x < width; ++x) {
        memcpy(dst + x * pixel_bytes, src + (width - 1 - x) * pixel_bytes, static_cast<size_t>(pixel_bytes));
      }
    }
    FERRO_FREE(pixels);
    out->GraphData = turned;
  }
  return 0;
}

}  // namespace ferro
