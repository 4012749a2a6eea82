// Decoder cases built byte by byte: layouts, orientation, palettes, the
// chain's order, the writers, and a table of damaged headers and data.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "core/file.h"
#include "core/file_pack.h"
#include "core/log.h"
#include "core/stream.h"
#include "decode_test_util.h"
#include "graphics/decode_util.h"

namespace ferro::test {
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes *b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes *b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Append(Bytes *b, const Bytes &more) { b->insert(b->end(), more.begin(), more.end()); }

// A Windows bitmap with an information header of header_size bytes (40,
// 108 or 124), the given palette and the stored pixel bytes.
Bytes MakeBmp(int header_size, int width, int height, int bits, uint32_t compression, const Bytes &palette,
              const Bytes &pixels) {
  Bytes b = {'B', 'M'};
  const uint32_t offset = 14 + header_size + static_cast<uint32_t>(palette.size());
  Put32(&b, offset + static_cast<uint32_t>(pixels.size()));
  Put32(&b, 0);
  Put32(&b, offset);
  Put32(&b, header_size);
  Put32(&b, static_cast<uint32_t>(width));
  Put32(&b, static_cast<uint32_t>(height));
  Put16(&b, 1);
  Put16(&b, bits);
  Put32(&b, compression);
  Put32(&b, static_cast<uint32_t>(pixels.size()));
  Put32(&b, 2835);
  Put32(&b, 2835);
  Put32(&b, 0);
  Put32(&b, 0);
  b.resize(14 + header_size, 0);  // the V4/V5 fields stay zero
  Append(&b, palette);
  Append(&b, pixels);
  return b;
}

// A TGA header; descriptor bit 5 set means top-down rows.
Bytes MakeTgaHeader(int type, int width, int height, int bits, int descriptor, int map_length = 0,
                    int map_bits = 0) {
  Bytes b = {0, static_cast<uint8_t>(map_length ? 1 : 0), static_cast<uint8_t>(type)};
  Put16(&b, 0);
  Put16(&b, static_cast<uint32_t>(map_length));
  b.push_back(static_cast<uint8_t>(map_bits));
  Put16(&b, 0);
  Put16(&b, 0);
  Put16(&b, static_cast<uint32_t>(width));
  Put16(&b, static_cast<uint32_t>(height));
  b.push_back(static_cast<uint8_t>(bits));
  b.push_back(static_cast<uint8_t>(descriptor));
  return b;
}

Bytes TgaFooter(uint32_t extension_offset) {
  Bytes b;
  Put32(&b, extension_offset);
  Put32(&b, 0);
  const char *sig = "TRUEVISION-XFILE.";
  b.insert(b.end(), sig, sig + 18);  // with its NUL
  return b;
}

Bytes MakeBgra(uint32_t depth, int width, int height, const Bytes &pixels) {
  Bytes b = {'B', 'G', 'R', 'A'};
  Put32(&b, depth);
  Put32(&b, static_cast<uint32_t>(width));
  Put32(&b, static_cast<uint32_t>(height));
  Append(&b, pixels);
  return b;
}

Bytes MakeDds(uint32_t pixel_flags, uint32_t code, int bits, uint32_t r, uint32_t g, uint32_t bl, uint32_t a,
              int width, int height, uint32_t pitch, const Bytes &pixels) {
  Bytes b = {'D', 'D', 'S', ' '};
  Bytes d(124, 0);
  auto set = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  set(0, 124);
  set(4, 0x1007 | (pitch ? 0x8 : 0));
  set(8, static_cast<uint32_t>(height));
  set(12, static_cast<uint32_t>(width));
  set(16, pitch);
  set(72, 32);
  set(76, pixel_flags);
  set(80, code);
  set(84, static_cast<uint32_t>(bits));
  set(88, r);
  set(92, g);
  set(96, bl);
  set(100, a);
  Append(&b, d);
  Append(&b, pixels);
  return b;
}

// An 8-bit grey JPEG made with libjpeg itself.
Bytes MakeGreyJpeg(int width, int height) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width));
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(x * 255 / (width - 1));
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

TEST(DecodeCases, BottomUp24BitBmpOfWidthThree) {
  // Two stored rows of 3 pixels (9 bytes + 3 padding); the last one stored
  // is the top row.
  const Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
  Image img;
  DecodeBytes(MakeBmp(40, 3, 2, 24, 0, {}, rows), &img);
  ASSERT_EQ(img.result, 0);
  EXPECT_EQ(img.Format().ColorBitDepth, 24);
  EXPECT_EQ(img.image.Pitch, 12);
  EXPECT_EQ(img.Argb(0, 0), 0xFF0D0C0Bu);  // bytes blue, green, red
  EXPECT_EQ(img.Argb(2, 1), 0xFF090807u);
}

// The palette follows the header whatever its size; a file with a 108- or
// 124-byte header once came out with the header's tail taken as colours.
TEST(DecodeCases, BmpPaletteFollowsTheStatedHeaderSize) {
  Bytes palette(16 * 4, 0);
  for (int i = 0; i < 16; ++i) palette[i * 4 + 2] = static_cast<uint8_t>(i * 16 + 1);  // red
  const Bytes rows = {0x1F, 0x00, 0x00, 0x00};                                          // indices 1, 15
  for (int header : {40, 108, 124}) {
    SCOPED_TRACE(header);
    Image img;
    DecodeBytes(MakeBmp(header, 2, 1, 4, 0, palette, rows), &img);
    ASSERT_EQ(img.result, 0);
    EXPECT_EQ(img.Format().ColorBitDepth, 8);
    EXPECT_EQ(img.Argb(0, 0), 0xFF110000u);
    EXPECT_EQ(img.Argb(1, 0), 0xFFF10000u);
  }
}

TEST(DecodeCases, BmpRunLengthCodes) {
  Bytes palette(256 * 4, 0);
  // RLE8, 4 x 3, bottom-up: the bottom row gets a run of three 5s, then end
  // of line; a delta of one right and one line skips the middle row; a
  // literal 2, 7, 9 (padded to an even length) lands in the top row; end.
  const Bytes rle = {3, 5, 0, 0, 0, 2, 1, 1, 0, 3, 2, 7, 9, 0, 0, 1};
  Image img;
  DecodeBytes(MakeBmp(40, 4, 3, 8, 1, palette, rle), &img);
  ASSERT_EQ(img.result, 0);
  const auto *px = static_cast<const uint8_t *>(img.image.GraphData);
  const int p = img.image.Pitch;
  EXPECT_EQ(Bytes(px + 2 * p, px + 2 * p + 4), (Bytes{5, 5, 5, 0}));  // bottom row
  EXPECT_EQ(Bytes(px + 1 * p, px + 1 * p + 4), (Bytes{0, 0, 0, 0}));  // skipped
  EXPECT_EQ(Bytes(px, px + 4), (Bytes{0, 2, 7, 9}));

  // RLE4 alternates the two nibbles of a run.
  Image four;
  DecodeBytes(MakeBmp(40, 5, 1, 4, 2, Bytes(64, 0), {5, 0x12, 0, 1}), &four);
  ASSERT_EQ(four.result, 0);
  const auto *q = static_cast<const uint8_t *>(four.image.GraphData);
  EXPECT_EQ(Bytes(q, q + 5), (Bytes{1, 2, 1, 2, 1}));
}

TEST(DecodeCases, GreyJpegGivesAGreyPalette) {
  Image img;
  DecodeBytes(MakeGreyJpeg(16, 8), &img);
  ASSERT_EQ(img.result, 0);
  EXPECT_EQ(img.Format().ColorBitDepth, 8);
  EXPECT_EQ(img.image.Pitch, 16);
  for (int i : {0, 77, 255}) {
    EXPECT_EQ(img.Format().Palette[i][0], i);
    EXPECT_EQ(img.Format().Palette[i][2], i);
  }
}

TEST(DecodeCases, PngLayouts) {
  if (!TestDataPresent()) GTEST_SKIP() << "no test data";
  struct Case {
    const char *file;
    int depth;
    uint32_t alpha_mask;
  } cases[] = {
      {"basn6a08.png", 32, 0xFF000000},  // colour type 6
      {"basn6a16.png", 32, 0xFF000000},  // 16 bits per channel, stripped
      {"basn2c08.png", 24, 0},
      {"basn0g04.png", 8, 0},            // grey: grey palette
      {"basn4a08.png", 16, 0},           // grey with alpha: alpha dropped
      {"tbrn2c08.png", 32, 0xFF000000},  // transparent colour: expanded
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    Image img;
    DecodeBytes(ReadFileBytes(TestData(std::string("pngsuite/") + c.file)), &img);
    ASSERT_EQ(img.result, 0);
    EXPECT_EQ(img.Format().ColorBitDepth, c.depth);
    EXPECT_EQ(img.Format().AlphaMask, c.alpha_mask);
    if (c.alpha_mask) {
      EXPECT_EQ(img.Format().AlphaLoc, 24);
    }
  }
  // The transparent colour (white) of tbrn2c08 is clear.
  Image t;
  DecodeBytes(ReadFileBytes(TestData("pngsuite/tbrn2c08.png")), &t);
  EXPECT_EQ(t.Argb(0, 0), 0x00FFFFFFu);

  // A 16-colour palette file: entries past the file's own are zero.
  Image p;
  DecodeBytes(ReadFileBytes(TestData("pngsuite/basn3p04.png")), &p);
  ASSERT_EQ(p.result, 0);
  ASSERT_EQ(p.Format().ColorBitDepth, 8);
  int used = 0;
  for (int i = 0; i < 16; ++i) used += p.Format().Palette[i][0] | p.Format().Palette[i][1] | p.Format().Palette[i][2];
  EXPECT_GT(used, 0);
  for (int i = 16; i < 256; ++i) {
    EXPECT_EQ(p.Format().Palette[i][0] | p.Format().Palette[i][1] | p.Format().Palette[i][2], 0) << i;
  }
}

TEST(DecodeCases, BgraKeepsTheHighBytesOf16BitChannels) {
  Bytes px;
  for (uint32_t v : {0x1122u, 0x3344u, 0x5566u, 0x7788u}) Put16(&px, v);
  Image img;
  DecodeBytes(MakeBgra(0x10101010, 1, 1, px), &img);
  ASSERT_EQ(img.result, 0);
  EXPECT_EQ(img.Format().ColorBitDepth, 32);
  EXPECT_EQ(img.image.Pitch, 4);
  EXPECT_EQ(img.Argb(0, 0), 0x77553311u);

  Image eight;
  DecodeBytes(MakeBgra(0x08080808, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}), &eight);
  ASSERT_EQ(eight.result, 0);
  EXPECT_EQ(eight.Argb(1, 0), 0x08070605u);
}

// Run-length TGA data runs to the end of a file without a footer; a file
// with one (whatever its extension offset) stops 26 bytes before the end.
TEST(DecodeCases, TgaRunLengthDataReachesTheEndWithoutAFooter) {
  Bytes body = MakeTgaHeader(10, 30, 1, 24, 0x20);
  // 30 pixels as ten 3-pixel runs: the last runs lie within 26 bytes of
  // the end.
  for (int i = 0; i < 10; ++i) Append(&body, {0x82, static_cast<uint8_t>(i), 0, 0});
  for (uint32_t ext : {0u, 12345u}) {
    for (bool footer : {false, true}) {
      SCOPED_TRACE(std::to_string(ext) + (footer ? " footer" : " none"));
      Bytes file = body;
      if (footer) Append(&file, TgaFooter(ext));
      Image img;
      DecodeBytes(file, &img);
      ASSERT_EQ(img.result, 0);
      EXPECT_EQ(img.Argb(29, 0), 0xFF000009u);
    }
  }
}

TEST(DecodeCases, TgaOrientationAndColourMap) {
  // Colour-mapped, 2 x 2, bottom-up and right to left: the last stored
  // pixel is the top-left one.
  Bytes file = MakeTgaHeader(1, 2, 2, 8, 0x10, 3, 24);
  Append(&file, {10, 0, 0, 20, 0, 0, 30, 0, 0});  // map: blue 10, 20, 30
  Append(&file, {0, 1, 2, 200});                   // 200 is past the map
  Image img;
  DecodeBytes(file, &img);
  ASSERT_EQ(img.result, 0);
  EXPECT_EQ(img.Format().ColorBitDepth, 24);
  EXPECT_EQ(img.Argb(0, 0), 0xFF000000u);  // index 200: black
  EXPECT_EQ(img.Argb(1, 0), 0xFF00001Eu);
  EXPECT_EQ(img.Argb(0, 1), 0xFF000014u);
  EXPECT_EQ(img.Argb(1, 1), 0xFF00000Au);

  // A screen origin does not move the pixels: top-down files often carry
  // their height as the y origin.
  Bytes placed = MakeTgaHeader(2, 1, 2, 24, 0x20);
  placed[10] = 2;
  Append(&placed, {1, 2, 3, 4, 5, 6});
  Image p;
  DecodeBytes(placed, &p);
  ASSERT_EQ(p.result, 0);
  EXPECT_EQ(p.Argb(0, 0), 0xFF030201u);
}

// The descriptor's alpha bits decide: a 16- or 32-bit file that says 0 and
// leaves the bits 0 is opaque; one that says 0 but fills them, or that
// declares alpha, keeps its alpha.
TEST(DecodeCases, TgaAlphaFollowsTheDescriptor) {
  struct Case {
    const char *name;
    int bits, descriptor;
    Bytes pixels;
    uint32_t first, second;  // ARGB of the two pixels
  } cases[] = {
      {"16, no alpha bits, top bits 0", 16, 0x20, {0xFF, 0x7F, 0x1F, 0x00}, 0xFFFFFFFF, 0xFF0000FF},
      {"32, no alpha bits, top bytes 0", 32, 0x20, {1, 2, 3, 0, 4, 5, 6, 0}, 0xFF030201, 0xFF060504},
      {"32, no alpha bits, some set", 32, 0x20, {1, 2, 3, 0, 4, 5, 6, 0x80}, 0x00030201, 0x80060504},
      {"16, one alpha bit", 16, 0x21, {0xFF, 0x7F, 0x1F, 0x80}, 0x00FFFFFF, 0xFF0000FF},
      {"32, eight alpha bits, all 0", 32, 0x28, {1, 2, 3, 0, 4, 5, 6, 0}, 0x00030201, 0x00060504},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = MakeTgaHeader(2, 2, 1, c.bits, c.descriptor);
    Append(&file, c.pixels);
    Image img;
    DecodeBytes(file, &img);
    ASSERT_EQ(img.result, 0);
    EXPECT_EQ(img.Argb(0, 0), c.first);
    EXPECT_EQ(img.Argb(1, 0), c.second);
  }
}

TEST(DecodeCases, DdsLayouts) {
  // Masks with alpha, a stated pitch wider than the row.
  Image a;
  DecodeBytes(MakeDds(0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 1, 2, 8,
                      {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0}),
              &a);
  ASSERT_EQ(a.result, 0);
  EXPECT_EQ(a.image.Pitch, 8);
  EXPECT_EQ(a.Argb(0, 1), 0x08070605u);
  // A format code in place of masks.
  Image c;
  DecodeBytes(MakeDds(0x4, 0x17, 0, 0, 0, 0, 0, 1, 1, 0, {0x00, 0xF8}), &c);
  ASSERT_EQ(c.result, 0);
  EXPECT_EQ(c.Argb(0, 0), 0xFFFF0000u);
  // Luminance: grey.
  Image l;
  DecodeBytes(MakeDds(0x20000, 0, 8, 0xFF, 0, 0, 0, 1, 1, 0, {0x40}), &l);
  ASSERT_EQ(l.result, 0);
  EXPECT_EQ(l.Argb(0, 0), 0xFF404040u);
}

// The chain tries BMP first, so a file that starts with "BM" is a bitmap
// whatever its name says; every format reaches its reader.
TEST(DecodeCases, ChainOrder) {
  struct Case {
    const char *name;
    Bytes bytes;
    int depth;
  } cases[] = {
      {"bmp", MakeBmp(40, 1, 1, 24, 0, {}, {1, 2, 3, 0}), 24},
      {"jpeg", MakeGreyJpeg(8, 8), 8},
      {"bgra", MakeBgra(0x08080808, 1, 1, {1, 2, 3, 4}), 32},
      {"tga", [] {
         Bytes t = MakeTgaHeader(2, 1, 1, 16, 0x20);
         Append(&t, {0xFF, 0x7F});
         return t;
       }(), 16},
      {"dds", MakeDds(0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0, 1, 1, 0, {1, 2, 3}), 24},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Image img;
    DecodeBytes(c.bytes, &img);
    ASSERT_EQ(img.result, 0);
    EXPECT_EQ(img.Format().ColorBitDepth, c.depth);
  }
  // Junk is refused by all six and leaves nothing behind.
  const long blocks = TrackedBlocks();
  Image junk;
  DecodeBytes(Bytes(100, 0xEE), &junk);
  EXPECT_EQ(junk.result, -1);
  EXPECT_EQ(junk.image.GraphData, nullptr);
  EXPECT_EQ(TrackedBlocks(), blocks);
}

// Damaged headers and data: each is refused, or decoded into a picture
// whose block holds every row (the sanitizer build checks the reads).
TEST(DecodeCases, DamagedFiles) {
  const Bytes p256(256 * 4, 0);
  struct Case {
    const char *name;
    Bytes bytes;
    bool accepted;
  } cases[] = {
      {"bmp cut in the header", Bytes{'B', 'M', 0, 0, 0}, false},
      {"bmp rows cut short", MakeBmp(40, 4, 4, 24, 0, {}, Bytes(20, 1)), false},
      {"bmp huge width", MakeBmp(40, 100000, 1, 24, 0, {}, Bytes(12, 0)), false},
      {"bmp zero height", MakeBmp(40, 4, 0, 24, 0, {}, Bytes(12, 0)), false},
      {"bmp most negative height", MakeBmp(40, 1, static_cast<int>(0x80000000u), 24, 0, {}, Bytes(4, 0)), false},
      {"bmp overflowing row length", MakeBmp(40, 0x7FFFFFFF, 1, 32, 0, {}, Bytes(8, 0)), false},
      {"bmp bad bit count", MakeBmp(40, 1, 1, 7, 0, {}, Bytes(4, 0)), false},
      {"bmp pixel offset past the end", [] {
         Bytes b = MakeBmp(40, 1, 1, 24, 0, {}, {1, 2, 3, 0});
         b[10] = 0xFF;
         return b;
       }(), false},
      {"rle8 run past the row", MakeBmp(40, 2, 2, 8, 1, p256, {255, 1, 255, 2, 0, 1}), true},
      {"rle8 delta past the picture", MakeBmp(40, 2, 2, 8, 1, p256, {0, 2, 200, 200, 5, 1}), true},
      {"rle8 literal past the data", MakeBmp(40, 2, 2, 8, 1, p256, {0, 200, 1, 2}), true},
      {"rle4 literal past the row", MakeBmp(40, 3, 1, 4, 2, Bytes(64, 0), {0, 9, 0x12, 0x34, 0x56, 0x78, 0x9A, 0}), true},
      // Rows ended early: a few codes for a wide picture are fine (huge
      // pictures from a few codes are refused, see below).
      {"rle8 wide rows ended early", MakeBmp(40, 3000, 8, 8, 1, p256, {255, 1, 0, 0, 2, 2, 0, 0, 0, 1}), true},
      {"tga huge", MakeTgaHeader(2, 4095, 4095, 32, 0x20), false},
      {"tga type 3", MakeTgaHeader(3, 1, 1, 8, 0x20), false},
      {"tga rle cut short", [] {
         Bytes t = MakeTgaHeader(10, 4, 4, 24, 0x20);
         Append(&t, {0x83, 1, 2, 3, 0x05, 1, 2});
         return t;
       }(), false},
      {"tga map past 256 entries", [] {
         Bytes t = MakeTgaHeader(1, 1, 1, 8, 0x20, 300, 24);
         t.resize(t.size() + 900 + 1, 0);
         return t;
       }(), false},
      {"bgra cut short", MakeBgra(0x08080808, 4, 4, Bytes(60, 0)), false},
      {"bgra negative width", MakeBgra(0x08080808, -1, 1, Bytes(4, 0)), false},
      {"bgra bad depth code", MakeBgra(0x08080800, 1, 1, Bytes(4, 0)), false},
      {"dds cut short", MakeDds(0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 4, 4, 0, Bytes(60, 0)), false},
      {"dds mask past the depth", MakeDds(0x40, 0, 16, 0xFF0000, 0xFF00, 0xFF, 0, 1, 1, 0, Bytes(4, 0)), false},
      {"dds huge pitch", MakeDds(0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 1, 1, 0x7FFFFFFF, Bytes(4, 0)), false},
      {"dds odd bit count", MakeDds(0x40, 0, 12, 0xF00, 0xF0, 0xF, 0, 1, 1, 0, Bytes(4, 0)), false},
      {"jpeg marker only", Bytes{0xFF, 0xD8, 0xFF}, false},
      {"png signature only", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Image img;
    DecodeBytes(c.bytes, &img);
    EXPECT_EQ(img.result == 0, c.accepted);
    if (img.result == 0) {
      ASSERT_GE(img.image.Pitch, img.image.Width * img.Format().PixelByte);
      for (int y = 0; y < img.image.Height; ++y) {
        for (int x = 0; x < img.image.Width; ++x) img.Argb(x, y);
      }
    }
  }
}

void AppendPngChunk(Bytes *png, const char *type, const Bytes &data) {
  Bytes chunk(type, type + 4);
  Append(&chunk, data);
  const uint32_t length = static_cast<uint32_t>(data.size());
  const uint32_t crc = static_cast<uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size())));
  Append(png, {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
               static_cast<uint8_t>(length)});
  Append(png, chunk);
  Append(png, {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
               static_cast<uint8_t>(crc)});
}

// A few bytes that declare a huge picture are refused before its pixels are
// allocated: run-length BMPs by the pixels their codes can cover, PNGs by
// what the rest of the file can unpack to.
TEST(DecodeCases, TinyFilesDeclaringHugePicturesAllocateNothingLarge) {
  const Bytes p256(256 * 4, 0);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  AppendPngChunk(&png, "IHDR", {0, 0, 0x10, 0, 0, 0, 0x10, 0, 8, 2, 0, 0, 0});  // 4096 x 4096 RGB
  Bytes zeros(64, 0), packed(128);
  uLongf packed_size = packed.size();
  ASSERT_EQ(compress(packed.data(), &packed_size, zeros.data(), zeros.size()), Z_OK);
  packed.resize(packed_size);
  AppendPngChunk(&png, "IDAT", packed);
  struct Case {
    const char *name;
    Bytes bytes;
  } cases[] = {
      {"rle8 16384 x 16384", MakeBmp(40, 16384, 16384, 8, 1, p256, {255, 1, 0, 0, 0, 1})},
      {"rle4 16384 x 16384", MakeBmp(40, 16384, 16384, 4, 2, Bytes(64, 0), {4, 0x12, 0, 1})},
      {"png 4096 x 4096 cut after its first row", png},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const long before = TrackedBytes();
    ResetTrackedBytesPeak();
    GraphImage image{};
    EXPECT_EQ(DecodeImageMemory(c.bytes.data(), c.bytes.size(), &image), -1);
    EXPECT_LT(TrackedBytesPeak() - before, 1L << 20);
    EXPECT_EQ(TrackedBytes(), before);
  }
}

void WriteBytes(const char *path, const Bytes &bytes) {
  FILE *f = fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

fra::PackNode Member(const std::string &name, const Bytes &data) {
  fra::PackNode n;
  n.name = name;
  n.data = data;
  return n;
}

// Files on disk, members of an archive (stored and compressed) and memory
// blocks all decode alike.
TEST(DecodeCases, PathsArchivesAndMemoryBlocks) {
  FileSystemStart();
  const Bytes bmp = MakeBmp(40, 1, 1, 24, 0, {}, {1, 2, 3, 0});
  const Bytes jpeg = MakeGreyJpeg(40, 24);
  WriteBytes("plain.bmp", bmp);
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "stored");
    fra::PackNode root;
    root.folder = true;
    root.children = {Member("a.bmp", bmp), Member("b.jpg", jpeg)};
    fra::PackOptions options;
    options.compress = compress;
    // Open archives stay cached, so each variant gets an archive of its own.
    const std::string folder = compress ? "packed" : "stored";
    WriteBytes((folder + ".FRA").c_str(), fra::BuildArchive(root, options));
    GraphImage a, b;
    ASSERT_EQ(DecodeImagePath((folder + "/a.bmp").c_str(), &a), 0);
    EXPECT_EQ(ImagePixelArgb(a, 0, 0), 0xFF030201u);
    ASSERT_EQ(DecodeImagePath((folder + "/b.jpg").c_str(), &b), 0);
    EXPECT_EQ(b.Width, 40);
    FERRO_FREE(a.GraphData);
    FERRO_FREE(b.GraphData);
  }
  GraphImage img;
  ASSERT_EQ(DecodeImagePath("plain.bmp", &img), 0);
  FERRO_FREE(img.GraphData);
  EXPECT_EQ(DecodeImagePath("missing.bmp", &img), -1);
  EXPECT_EQ(DecodeImagePath("stored/missing.bmp", &img), -1);
  EXPECT_EQ(OpenFileCount(), 0);  // every stream was closed

  ASSERT_EQ(DecodeImageMemory(jpeg.data(), jpeg.size(), &img), 0);
  EXPECT_EQ(img.Height, 24);
  FERRO_FREE(img.GraphData);
  // Cut inside the picture data: libjpeg finishes what it has.
  EXPECT_EQ(DecodeImageMemory(jpeg.data(), jpeg.size() - 20, &img), 0);
  FERRO_FREE(img.GraphData);
  EXPECT_EQ(DecodeImageMemory(nullptr, 0, &img), -1);
  FileSystemEnd();
}

std::string ReadText(const char *path) {
  const Bytes bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A file longer than any picture is refused before a byte of it is read, so
// a wrong path cannot pull a disk image into memory; the log names it.
TEST(DecodeCases, FilesLongerThanAnyPictureAreRefusedUnread) {
  FileSystemStart();
  SetLogFolder(std::filesystem::current_path().string().c_str());
  CreateLogFile();
  // A true-colour TGA header (TGA has no signature, so every reader but the
  // length check would look at the whole file), made long without using
  // the disk: the rest of the file is a hole.
  WriteBytes("huge.tga", MakeTgaHeader(2, 16, 16, 24, 0x20));
  std::filesystem::resize_file("huge.tga", kMaxImageFileBytes + 1);
  const long before = TrackedBytes();
  ResetTrackedBytesPeak();
  GraphImage img;
  EXPECT_EQ(DecodeImagePath("huge.tga", &img), -1);
  EXPECT_LT(TrackedBytesPeak() - before, 1L << 20);
  EXPECT_EQ(TrackedBytes(), before);
  EXPECT_EQ(OpenFileCount(), 0);
  SetLogFolder("");
  EXPECT_NE(ReadText("Log.txt").find("画像ファイルが大きすぎるため読み込みません : huge.tga ("), std::string::npos)
      << ReadText("Log.txt");
  std::filesystem::remove("huge.tga");
  FileSystemEnd();
}

// A caller's memory block is decoded where it lies (the picture is the only
// large block made); a stream is read whole from its start wherever it was
// left, and decodes to the same picture.
TEST(DecodeCases, MemoryBlocksDecodeInPlaceAndStreamsFromTheirStart) {
  Bytes rows(256 * 256 * 3);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
  const Bytes bmp = MakeBmp(40, 256, 256, 24, 0, {}, rows);
  const long before = TrackedBytes();
  ResetTrackedBytesPeak();
  GraphImage in_place;
  ASSERT_EQ(DecodeImageMemory(bmp.data(), bmp.size(), &in_place), 0);
  EXPECT_LT(static_cast<size_t>(TrackedBytesPeak() - before), rows.size() + rows.size() / 2);

  MemoryStream stream = MakeMemoryStream(bmp.data(), bmp.size());
  kMemoryStreamOps.seek(&stream, 1000, 0);
  GraphImage streamed;
  ASSERT_EQ(DecodeImage(&kMemoryStreamOps, &stream, &streamed), 0);
  ASSERT_EQ(streamed.Pitch, in_place.Pitch);
  EXPECT_EQ(memcmp(streamed.GraphData, in_place.GraphData, rows.size()), 0);
  FERRO_FREE(in_place.GraphData);
  FERRO_FREE(streamed.GraphData);
  EXPECT_EQ(TrackedBytes(), before);
}

// A file on disk, the same bytes as a memory block and as a stream give the
// same answer. The plain file layer seeks past the end of a file where a
// memory block cannot, so a bitmap whose stated header size puts its
// palette past the end was once refused from memory but taken, black, from
// disk.
TEST(DecodeCases, EveryWayInGivesTheSameAnswer) {
  FileSystemStart();
  const Bytes two_colours = {0, 0, 0, 0, 255, 255, 255, 0};
  Bytes palette_past_the_end = MakeBmp(40, 8, 16, 1, 0, two_colours, Bytes(64, 0xA5));
  palette_past_the_end[14] = 0x28;
  palette_past_the_end[15] = 0xFF;
  struct Case {
    const char *name;
    Bytes bytes;
    bool accepted;
  } cases[] = {
      {"bmp palette past the end", palette_past_the_end, false},
      {"bmp 1 bit", MakeBmp(40, 8, 16, 1, 0, two_colours, Bytes(64, 0xA5)), true},
      {"grey jpeg", MakeGreyJpeg(16, 8), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes("way_in.bin", c.bytes);
    GraphImage from_file, from_memory;
    const int file_result = DecodeImagePath("way_in.bin", &from_file);
    const int memory_result = DecodeImageMemory(c.bytes.data(), c.bytes.size(), &from_memory);
    EXPECT_EQ(file_result == 0, c.accepted);
    EXPECT_EQ(memory_result == 0, c.accepted);
    if (file_result == 0 && memory_result == 0) {
      ASSERT_EQ(from_file.Pitch, from_memory.Pitch);
      ASSERT_EQ(from_file.Height, from_memory.Height);
      const size_t bytes = static_cast<size_t>(from_file.Pitch) * from_file.Height;
      EXPECT_EQ(memcmp(from_file.GraphData, from_memory.GraphData, bytes), 0);
      EXPECT_EQ(memcmp(&from_file.ColorData, &from_memory.ColorData, sizeof from_file.ColorData), 0);
    }
    FERRO_FREE(from_file.GraphData);
    FERRO_FREE(from_memory.GraphData);
  }
  FileSystemEnd();
}

TEST(DecodeCases, WritersRoundTrip) {
  // A 3 x 2 ARGB picture with a padded pitch.
  GraphImage src{};
  ColorDataArgb32(&src.ColorData);
  src.Width = 3;
  src.Height = 2;
  src.Pitch = 16;
  std::vector<uint32_t> px(8, 0);
  const uint32_t colours[6] = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0, 0x01D0E0F0, 0xFFFFFFFF};
  for (int i = 0; i < 6; ++i) px[(i / 3) * 4 + i % 3] = colours[i];
  src.GraphData = px.data();

  ASSERT_EQ(SaveImageBgra("round.bgra", src), 0);
  ASSERT_EQ(SaveImagePng("round.png", src, true), 0);
  ASSERT_EQ(SaveImagePng("round_rgb.png", src, false), 0);
  Image bgra, png, rgb;
  DecodeBytes(ReadFileBytes("round.bgra"), &bgra);
  DecodeBytes(ReadFileBytes("round.png"), &png);
  DecodeBytes(ReadFileBytes("round_rgb.png"), &rgb);
  ASSERT_EQ(bgra.result, 0);
  ASSERT_EQ(png.result, 0);
  ASSERT_EQ(rgb.result, 0);
  EXPECT_EQ(rgb.Format().ColorBitDepth, 24);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(bgra.Argb(i % 3, i / 3), colours[i]);
    EXPECT_EQ(png.Argb(i % 3, i / 3), colours[i]);
    EXPECT_EQ(rgb.Argb(i % 3, i / 3), colours[i] | 0xFF000000u);
  }
  EXPECT_EQ(SaveImagePng("no/such/folder/x.png", src, false), -1);
}

}  // namespace
}  // namespace ferro::test
