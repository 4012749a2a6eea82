// dds_decode.cpp - uncompressed DirectDraw surfaces: the first surface of a
// file whose pixel format is given by channel masks, by a Direct3D format
// code, or by a DXGI format in the extended header.
#include <cstring>
#include <iterator>

#include "core/memory.h"
#include "graphics/decode.h"
#include "graphics/decode_util.h"

namespace ferro {

namespace {

constexpr int kDescriptionSize = 124;

enum : uint32_t {
  kFlagPitch = 0x8,          // surface flags: the pitch field is valid
  kPixelAlpha = 0x1,         // pixel format flags
  kPixelAlphaOnly = 0x2,
  kPixelFormatCode = 0x4,
  kPixelRgb = 0x40,
  kPixelLuminance = 0x20000,
};

struct FormatCode {
  uint32_t code;
  int bits;
  uint32_t red, green, blue, alpha;
};

// Direct3D format codes, for files that carry a code in place of masks.
constexpr FormatCode kFormatCodes[] = {
    {0x14, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0},                  // R8G8B8
    {0x15, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},   // A8R8G8B8
    {0x16, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},            // X8R8G8B8
    {0x17, 16, 0xF800, 0x07E0, 0x001F, 0},                        // R5G6B5
    {0x18, 16, 0x7C00, 0x03E0, 0x001F, 0},                        // X1R5G5B5
    {0x19, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},                   // A1R5G5B5
    {0x1A, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},                   // A4R4G4B4
    {0x1B, 8, 0xE0, 0x1C, 0x03, 0},                               // R3G3B2
    {0x1D, 16, 0x00E0, 0x001C, 0x0003, 0xFF00},                   // A8R3G3B2
    {0x1E, 16, 0x0F00, 0x00F0, 0x000F, 0},                        // X4R4G4B4
    {0x1F, 32, 0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000},   // A2B10G10R10
    {0x20, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},   // A8B8G8R8
    {0x21, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},            // X8B8G8R8
    {0x23, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},   // A2R10G10B10
};

// DXGI format codes of the extended header ("DX10"), for the uncompressed
// layouts among them; the sRGB variants store the same bits.
constexpr FormatCode kDxgiFormats[] = {
    {24, 32, 0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000},  // R10G10B10A2
    {28, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},  // R8G8B8A8
    {29, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},  // R8G8B8A8 sRGB
    {65, 8, 0, 0, 0, 0xFF},                                    // A8
    {85, 16, 0xF800, 0x07E0, 0x001F, 0},                       // B5G6R5
    {86, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},                  // B5G5R5A1
    {87, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},  // B8G8R8A8
    {88, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},           // B8G8R8X8
    {91, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},  // B8G8R8A8 sRGB
    {93, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},           // B8G8R8X8 sRGB
    {115, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},                 // B4G4R4A4
};

constexpr uint32_t kDx10 = 0x30315844;  // "DX10"
constexpr int kDx10HeaderSize = 20;

bool FromTable(const FormatCode *table, size_t count, uint32_t code, ColorData *c) {
  for (size_t i = 0; i < count; ++i) {
    const FormatCode &f = table[i];
    if (f.code == code) return ColorDataFromMasks(c, f.bits, f.red, f.green, f.blue, f.alpha);
  }
  return false;
}

// The pixel layout the description names; false when it names none we read
// (block-compressed and other format codes, odd bit counts).
bool PixelFormat(const uint8_t *d, ColorData *c) {
  const uint32_t flags = decode::Le32(d + 76);
  const int bits = static_cast<int>(decode::Le32(d + 84));
  uint32_t red = decode::Le32(d + 88), green = decode::Le32(d + 92), blue = decode::Le32(d + 96);
  const uint32_t alpha = decode::Le32(d + 100);
  if (flags & kPixelFormatCode) {
    if (flags & (kPixelRgb | kPixelLuminance | kPixelAlphaOnly)) return false;
    return FromTable(kFormatCodes, std::size(kFormatCodes), decode::Le32(d + 80), c);
  }
  // Luminance: one grey value stands for all three colours.
  if (flags & kPixelLuminance) green = blue = red;
  if (!(flags & (kPixelRgb | kPixelLuminance | kPixelAlphaOnly)) && !(red | green | blue | alpha)) return false;
  if (!(flags & (kPixelAlpha | kPixelAlphaOnly)) && alpha) return ColorDataFromMasks(c, bits, red, green, blue, 0);
  return ColorDataFromMasks(c, bits, red, green, blue, alpha);
}

}  // namespace

int DecodeDds(ByteSpan bytes, GraphImage *out) {
  memset(out, 0, sizeof *out);
  const uint8_t *magic = bytes.At(0, 4);
  if (!magic || memcmp(magic, "DDS", 3) != 0) return -1;
  const uint8_t *d = bytes.At(4, kDescriptionSize);
  if (!d) return -1;

  // An extended header names a DXGI format and puts the pixels 20 bytes
  // further on.
  ColorData format;
  int64_t data_offset = 4 + kDescriptionSize;
  if ((decode::Le32(d + 76) & kPixelFormatCode) && decode::Le32(d + 80) == kDx10) {
    const uint8_t *dx10 = bytes.At(static_cast<uint64_t>(data_offset), kDx10HeaderSize);
    if (!dx10 || !FromTable(kDxgiFormats, std::size(kDxgiFormats), decode::Le32(dx10), &format)) return -1;
    data_offset += kDx10HeaderSize;
  } else if (!PixelFormat(d, &format)) {
    return -1;
  }
  const int64_t height = decode::Le32(d + 8), width = decode::Le32(d + 12);
  if (!decode::SizeAllowed(width, height)) return -1;
  const int64_t row_bytes = width * format.PixelByte;
  int64_t pitch = row_bytes;
  // A stated pitch shorter than a row cannot be right; such files get rows
  // of the natural length.
  if ((decode::Le32(d + 4) & kFlagPitch) && decode::Le32(d + 16) >= row_bytes) pitch = decode::Le32(d + 16);
  if (pitch > row_bytes + 4096) return -1;

  // The surface's rows are taken as they are stored, stated pitch and all.
  const size_t size = static_cast<size_t>(pitch * height);
  const uint8_t *stored = bytes.At(static_cast<uint64_t>(data_offset), size);
  if (!stored) return -1;
  void *pixels = FERRO_ALLOC(size);
  if (!pixels) return -1;
  memcpy(pixels, stored, size);
  out->ColorData = format;
  out->Width = static_cast<int32_t>(width);
  out->Height = static_cast<int32_t>(height);
  out->Pitch = static_cast<int32_t>(pitch);
  out->GraphData = pixels;
  return 0;
}

}  // namespace ferro
