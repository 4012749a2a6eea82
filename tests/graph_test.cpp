// Graph handles, pixel layouts, deriving and dividing, capture, loading and
// the restore path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"
#include "ferro.h"
#include "graphics/graph.h"
#include "graphics/graph_color.h"
#include "graphics/memimg.h"
#include "graphics/screen.h"
#include "platform/headless.h"

using namespace ferro;

namespace {

// Test programs run side by side; each process starts its own instance.
void UseOwnWindowName() {
  const std::string title = "graph_test-" + std::to_string(getpid());
  SetWindowTitle(title.c_str());
}

class Graphs : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    SetScreenMode(640, 480, 32, 60);
    ChangeWindowMode(1);
    UseOwnWindowName();
    ASSERT_EQ(InitLibrary(), 0);
    // Start every test from an empty table (start-up's warm-up used it).
    GraphsStart();
  }
  void TearDown() override { EndLibrary(); }
};

// A 24-bit picture whose pixel (x, y) is colour(x, y).
template <class F>
GraphImage MakeImage(int w, int h, F colour) {
  GraphImage image;
  ColorData rgb;
  ColorDataRgb24(&rgb);
  EXPECT_EQ(GraphImageAlloc(&image, rgb, w, h), 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      WritePixel(static_cast<uint8_t *>(image.GraphData) + y * image.Pitch + x * 3, 3, colour(x, y));
  return image;
}

// The pixel (x, y) of a graph as 0x00RRGGBB.
uint32_t GraphPixel(int handle, int x, int y) {
  GraphView view;
  if (!GraphViewOf(handle, &view)) return 0xDEADBEEF;
  const MemImg *img = view.image;
  const int bytes = MemImgPixelBytes(img);
  const uint32_t raw = ReadPixel(MemImgRow(img, view.y + y) + (view.x + x) * bytes, bytes);
  int r, g, b, a;
  UnpackColor(*img->format, raw, &r, &g, &b, &a);
  return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

uint32_t CellColour(int x, int y) { return static_cast<uint32_t>((x / 10) << 16 | (y / 10) << 8 | 0x40); }

void WriteFile(const char *path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path, "wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// The library's raw "BGRA" picture format, 8 bits per channel.
std::vector<uint8_t> BgraFile(int w, int h, uint32_t (*argb)(int, int)) {
  std::vector<uint8_t> out = {'B', 'G', 'R', 'A', 8, 8, 8, 8};
  for (int v : {w, h})
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint32_t p = argb(x, y);
      for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(p >> (8 * i)));
    }
  return out;
}

}  // namespace

//--- Pixel layouts -----------------------------------------------------------------

TEST(ColorLayouts, MasksGiveWidthsPositionsAndUnusedBits) {
  struct Case {
    const char *name;
    int depth;
    uint32_t r, g, b, a;
    int r_loc, r_width, g_width, a_loc, a_width;
    uint32_t none;
  } cases[] = {
      {"argb32", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 16, 8, 8, 24, 8, 0},
      {"xrgb32", 32, 0xFF0000, 0xFF00, 0xFF, 0, 16, 8, 8, 0, 0, 0xFF000000},
      {"rgb565", 16, 0xF800, 0x07E0, 0x1F, 0, 11, 5, 6, 0, 0, 0},
      {"a1r5g5b5", 16, 0x7C00, 0x03E0, 0x1F, 0x8000, 10, 5, 5, 15, 1, 0},
      {"grey16", 16, 0xFF, 0xFF, 0xFF, 0, 0, 8, 8, 0, 0, 0xFF00},
      {"a2r10g10b10", 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 20, 10, 10, 30, 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ColorData cd;
    ColorDataFromMasks(&cd, c.depth, c.r, c.g, c.b, c.a);
    EXPECT_EQ(cd.PixelByte, c.depth / 8);
    EXPECT_EQ(cd.RedLoc, c.r_loc);
    EXPECT_EQ(cd.RedWidth, c.r_width);
    EXPECT_EQ(cd.GreenWidth, c.g_width);
    EXPECT_EQ(cd.AlphaLoc, c.a_loc);
    EXPECT_EQ(cd.AlphaWidth, c.a_width);
    EXPECT_EQ(cd.AlphaMask, c.a);
    EXPECT_EQ(cd.NoneMask, c.none);
  }
  ColorData pal;
  ColorDataGrey8(&pal);
  EXPECT_EQ(pal.NoneMask, 0xFF000000u);
  EXPECT_EQ(pal.Palette[77][0], 77);
  EXPECT_EQ(pal.Palette[77][2], 77);
}

TEST(ColorLayouts, PackUnpackAndConvert) {
  ColorData argb, xrgb, rgb565, grey;
  ColorDataArgb32(&argb);
  ColorDataXrgb32(&xrgb);
  ColorDataRgb565(&rgb565);
  ColorDataGrey8(&grey);

  EXPECT_EQ(PackColor(rgb565, 255, 255, 255, 0), 0xFFFFu);
  EXPECT_EQ(PackColor(rgb565, 0x08, 0x04, 0x08, 0), 0x0821u);
  EXPECT_EQ(PackColor(xrgb, 1, 2, 3, 99), 0xFF010203u);  // no alpha field: NoneMask only
  EXPECT_EQ(PackColor(argb, 1, 2, 3, 0x80), 0x80010203u);

  int r, g, b, a;
  UnpackColor(rgb565, 0xF800, &r, &g, &b, &a);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(a, 0);
  UnpackColor(rgb565, 0x0400, &r, &g, &b, &a);  // green 32 of 63: 100000 repeated
  EXPECT_EQ(g, 0x82);

  // Widening repeats the top bits, so full stays full: 5-bit red 31 and a
  // 1-bit alpha of 1 become 255; narrowing keeps the top bits.
  ColorData a1r5g5b5;
  ColorDataFromMasks(&a1r5g5b5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
  EXPECT_EQ(ConvertPixel(rgb565, xrgb, 0xF800), 0xFFFF0000u);
  EXPECT_EQ(ConvertPixel(a1r5g5b5, argb, 0xFFFF), 0xFFFFFFFFu);
  EXPECT_EQ(ConvertPixel(a1r5g5b5, argb, 0x8000 | 0x16 << 10), 0xFFB50000u);
  EXPECT_EQ(ConvertPixel(argb, a1r5g5b5, 0x7FFFFFFF), 0x7FFFu);
  UnpackColor(a1r5g5b5, 0x8001, &r, &g, &b, &a);
  EXPECT_EQ(a, 255);
  EXPECT_EQ(b, 8);
  EXPECT_EQ(ConvertPixel(xrgb, argb, 0x00123456), 0xFF123456u);  // no source alpha: opaque
  EXPECT_EQ(ConvertPixel(argb, rgb565, 0x00FFFFFF), 0xFFFFu);
  EXPECT_EQ(ConvertPixel(grey, argb, 0x42), 0xFF424242u);
  // A converted pixel equals the packed colour, so colour keys match.
  EXPECT_EQ(ConvertPixel(argb, xrgb, 0x00ABCDEF), PackColor(xrgb, 0xAB, 0xCD, 0xEF, 0));

  // Channels wider than 8 bits read as the nearest 8-bit value, as narrow
  // ones do: 10-bit 3 is 0.75 of a step, 10-bit 0x201 is 128.37.
  ColorData a2r10g10b10;
  ASSERT_TRUE(ColorDataFromMasks(&a2r10g10b10, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000));
  UnpackColor(a2r10g10b10, 0xC0000000 | 0x201 << 20 | 3, &r, &g, &b, &a);
  EXPECT_EQ(r, 128);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(a, 255);
}

// A layout is refused when the depth is not a pixel size or a mask reaches
// past it, and a mask with a gap keeps only its first run, so no channel
// reads bits beyond its width.
TEST(ColorLayouts, MasksThatDoNotFitAreRefusedOrCut) {
  struct Case {
    const char *name;
    int depth;
    uint32_t r, g, b, a;
    bool fits;
  } cases[] = {
      {"depth 12", 12, 0xF00, 0x0F0, 0x00F, 0, false},
      {"depth 0", 0, 0, 0, 0, 0, false},
      {"red beyond 16 bits", 16, 0x1F800, 0x07E0, 0x001F, 0, false},
      {"alpha beyond 24 bits", 24, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false},
      {"all channels absent", 8, 0, 0, 0, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ColorData cd;
    memset(&cd, 0x5A, sizeof cd);
    EXPECT_EQ(ColorDataFromMasks(&cd, c.depth, c.r, c.g, c.b, c.a), c.fits);
    if (!c.fits) {
      EXPECT_EQ(cd.ColorBitDepth, 0);
    }
  }
  ColorData gap;
  ASSERT_TRUE(ColorDataFromMasks(&gap, 32, 0x00F0F000, 0x0F, 0, 0));
  EXPECT_EQ(gap.RedMask, 0x0000F000u);
  EXPECT_EQ(gap.RedWidth, 4);
  EXPECT_EQ(gap.NoneMask, 0xFFFF0FF0u);
  int r, g, b, a;
  UnpackColor(gap, 0x00F0F000, &r, &g, &b, &a);
  EXPECT_EQ(r, 255);
}

//--- Handles ----------------------------------------------------------------------------

TEST_F(Graphs, HandlesCarryKindCheckNumberAndSlot) {
  const int a = CreateDrawableGraph(8, 8, 0);
  const int b = CreateDrawableGraph(8, 8, 0);
  EXPECT_EQ(a, 0x08000000);
  EXPECT_EQ(b, 0x08010001);
}

TEST_F(Graphs, ReleasingTheOnlyGraphReusesSlotZeroAndRejectsTheOldHandle) {
  const int a = CreateDrawableGraph(8, 8, 0);
  int lost = 7;
  ASSERT_EQ(RegisterGraphLostFlag(a, &lost), 0);
  EXPECT_EQ(lost, 0);
  ASSERT_EQ(ReleaseGraph(a, 0), 0);
  EXPECT_EQ(lost, 1);
  const int b = CreateDrawableGraph(8, 8, 0);
  EXPECT_EQ(b & 0xFFFF, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(ReleaseGraph(a, 0), -1);
  EXPECT_EQ(GetGraphSize(a, nullptr, nullptr), -1);
  EXPECT_EQ(DeriveGraph(0, 0, 1, 1, a), -1);
}

TEST_F(Graphs, CheckNumberWrapsAfter2048Graphs) {
  for (int i = 0; i < 2048; i++) ASSERT_EQ(ReleaseGraph(CreateDrawableGraph(1, 1, 0), 0), 0);
  EXPECT_EQ(CreateDrawableGraph(1, 1, 0), 0x08000000);
}

TEST_F(Graphs, ForeignAndMalformedHandlesAreRefused) {
  const int g = CreateDrawableGraph(4, 4, 0);
  for (int bad : {-1, -3, 0x10000000 | (g & 0x07FFFFFF), 0x08008000, g | 0x00010000, g + 1, 0x7FFFFFFF}) {
    SCOPED_TRACE(bad);
    int w = -9;
    EXPECT_EQ(GetGraphSize(bad, &w, nullptr), -1);
    EXPECT_EQ(w, -9);
    EXPECT_EQ(ReleaseGraph(bad, 0), -1);
    EXPECT_EQ(CaptureScreenToGraph(0, 0, 4, 4, bad, 1), -1);
  }
  int w = 0, h = 0;
  EXPECT_EQ(GetGraphSize(FERRO_SCREEN_BACK, &w, &h), 0);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

TEST_F(Graphs, AFullTableEndsTheProcess) {
  EXPECT_EXIT(
      {
        for (int i = 0; i <= kGraphCapacity; i++) CreateDrawableGraph(1, 1, 0);
      },
      ::testing::ExitedWithCode(255), "");
}

TEST_F(Graphs, BadSizesMakeNoGraph) {
  for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 5}, {5, 0}, {-5, 5}, {5, -1}, {100000, 2}, {2, 1 << 30}}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(CreateDrawableGraph(w, h, 0), -1);
  }
  GraphImage none{};
  EXPECT_EQ(CreateGraphFromGraphImage(&none, nullptr, 0), -1);
}

//--- Deriving and dividing -------------------------------------------------------------------

TEST_F(Graphs, DeriveClipsAtTheEdgesAndSharesPixels) {
  const long blocks = TrackedBlocks();
  GraphImage image = MakeImage(100, 50, [](int x, int y) { return uint32_t(x << 8 | y); });
  const int base = CreateGraphFromGraphImage(&image, nullptr, 0);
  GraphImageRelease(&image);

  const int cut = DeriveGraph(90, 40, 30, 30, base);
  int w = 0, h = 0;
  ASSERT_EQ(GetGraphSize(cut, &w, &h), 0);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(GraphPixel(cut, 3, 4), uint32_t(93 << 8 | 44));

  // A graph derived from a derived graph counts from the first one's corner.
  const int inner = DeriveGraph(2, 1, 5, 5, cut);
  EXPECT_EQ(GraphPixel(inner, 0, 0), uint32_t(92 << 8 | 41));

  for (auto [x, y, cw, ch] : std::vector<std::array<int, 4>>{
           {100, 0, 5, 5}, {0, 50, 5, 5}, {-1, 0, 5, 5}, {0, -3, 5, 5}, {150, 0, 5, 5}, {0, 0, 0, 5}, {0, 0, 5, -2}}) {
    SCOPED_TRACE(x * 1000 + y);
    EXPECT_EQ(DeriveGraph(x, y, cw, ch, base), -1);
  }

  // The pixels outlive the source.
  ASSERT_EQ(ReleaseGraph(base, 0), 0);
  EXPECT_EQ(GraphPixel(cut, 9, 9), uint32_t(99 << 8 | 49));
  ReleaseGraph(cut, 0);
  ReleaseGraph(inner, 0);
  EXPECT_EQ(TrackedBlocks(), blocks);
}

TEST_F(Graphs, DividedImageStopsAtTheTotalInRowOrderAndDropsItsBase) {
  GraphImage image = MakeImage(40, 20, CellColour);
  int handles[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  ASSERT_EQ(CreateDivGraphFromGraphImage(&image, nullptr, 5, 4, 2, 10, 10, handles, 0, 0), 0);
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(GraphPixel(handles[i], 3, 3), CellColour((i % 4) * 10, (i / 4) * 10));
  }
  EXPECT_EQ(handles[5], -1);
  // Only the five cells are left: the next graph takes the slot after them.
  const int next = CreateDrawableGraph(1, 1, 0);
  EXPECT_EQ(next & 0xFFFF, 6);  // slot 0 was the base, 1-5 the cells

  // Mirrored: each row starts at the right and the pictures are flipped.
  int mirrored[4];
  ASSERT_EQ(CreateDivGraphFromGraphImage(&image, nullptr, 4, 4, 1, 10, 10, mirrored, 0, 1), 0);
  EXPECT_EQ(GraphPixel(mirrored[0], 9, 0), CellColour(0, 0));
  EXPECT_EQ(GraphPixel(mirrored[3], 0, 0), CellColour(39, 0));

  // A failing cell releases what was made.
  const int before = CreateDrawableGraph(1, 1, 0) & 0xFFFF;
  int bad[4];
  EXPECT_EQ(CreateDivGraphFromGraphImage(&image, nullptr, 4, 4, 1, 20, 10, bad, 0, 0), -1);
  EXPECT_EQ(CreateDrawableGraph(1, 1, 0) & 0xFFFF, before + 1);
  // Sizes and counts far beyond the picture fail without wrapping around.
  EXPECT_EQ(CreateDivGraphFromGraphImage(&image, nullptr, 4, 0x7FFFFFFF, 1, 0x40000000, 10, bad, 0, 1), -1);
  EXPECT_EQ(CreateDivGraphFromGraphImage(&image, nullptr, 4, 1, 0x7FFFFFFF, 10, 0x7FFFFFFF, bad, 0, 0), -1);
  EXPECT_EQ(CreateDivGraphFromGraphImage(&image, nullptr, 4, 4, 1, -10, 10, bad, 0, 0), -1);
  EXPECT_EQ(CreateDrawableGraph(1, 1, 0) & 0xFFFF, before + 2);
  GraphImageRelease(&image);
}

//--- Capture and the colour key ----------------------------------------------------------------

TEST_F(Graphs, CaptureCopiesTheDrawScreenExactly) {
  int ox, oy, sw, sh;
  MemImg *screen = DrawTargetArea(&ox, &oy, &sw, &sh);
  ASSERT_NE(screen, nullptr);
  for (int y = 0; y < screen->height; y++)
    for (int x = 0; x < screen->width; x++)
      reinterpret_cast<uint32_t *>(MemImgRow(screen, y))[x] = PackColor(*screen->format, x & 0xFF, y & 0xFF, 7, 0);

  const int g = CreateDrawableGraph(30, 20, 0);
  struct Rect {
    int x1, y1, x2, y2;
  } refused[] = {{-1, 0, 29, 20}, {0, -1, 30, 19}, {620, 0, 650, 20}, {0, 470, 30, 490},
                 {0, 0, 31, 20},  {30, 20, 0, 0},  {5, 5, 5, 25}};
  for (const Rect &r : refused) EXPECT_EQ(CaptureScreenToGraph(r.x1, r.y1, r.x2, r.y2, g, 1), -1);
  ASSERT_EQ(CaptureScreenToGraph(100, 200, 130, 220, g, 1), 0);
  EXPECT_EQ(GraphPixel(g, 0, 0), uint32_t(100 << 16 | 200 << 8 | 7));
  EXPECT_EQ(GraphPixel(g, 29, 19), uint32_t(129 << 16 | 219 << 8 | 7));

  // Into a derived graph: only its rectangle of the shared pixels changes.
  const int base = CreateDrawableGraph(40, 40, 0);
  const int part = DeriveGraph(10, 10, 30, 20, base);
  ASSERT_EQ(CaptureScreenToGraph(0, 0, 30, 20, part, 1), 0);
  EXPECT_EQ(GraphPixel(base, 10, 10), uint32_t(7));
  EXPECT_EQ(GraphPixel(base, 9, 9), 0u);
  EXPECT_EQ(GraphPixel(base, 39, 29), uint32_t(29 << 16 | 19 << 8 | 7));
}

// Each graph keeps the key in force when it was made, in its own layout;
// derived graphs share their source's, and a depth change keeps each.
TEST_F(Graphs, EachGraphKeepsTheKeyItWasMadeWith) {
  const int black = CreateDrawableGraph(4, 4, 0);
  EXPECT_EQ(SetTransparentColor(256 + 255, 255, -256 + 255), 0);
  EXPECT_EQ(TransparentColorRgb(), 0xFFFFFFu);
  const int white = CreateDrawableGraph(4, 4, 0);
  SetTransparentColor(0x80, 0x40, 0x20);
  const int brown = CreateDrawableGraph(4, 4, 0);
  const int part = DeriveGraph(1, 1, 2, 2, white);
  auto key = [](int handle) {
    GraphView view;
    return GraphViewOf(handle, &view) ? view.image->transparent : 0xDEADBEEF;
  };
  EXPECT_EQ(key(black), 0u);
  EXPECT_EQ(key(white), 0x00FFFFFFu);  // colour bits only
  EXPECT_EQ(key(part), 0x00FFFFFFu);
  EXPECT_EQ(key(brown), 0x00804020u);
  ASSERT_EQ(SetScreenMode(-1, -1, 16, -1), 0);
  EXPECT_EQ(key(black), 0u);
  EXPECT_EQ(key(white), 0xFFFFu);
  EXPECT_EQ(key(brown), 0x8204u);
}

//--- Loading and restoring ----------------------------------------------------------------------

TEST_F(Graphs, LoadingFailsForMissingOrUnreadableFiles) {
  EXPECT_EQ(LoadGraphFile("no_such_picture.png", 0), -1);
  WriteFile("garbage.png", {1, 2, 3, 4, 5});
  EXPECT_EQ(LoadGraphFile("garbage.png", 0), -1);
  int handles[2] = {-1, -1};
  EXPECT_EQ(LoadDividedGraphFile("no_such_picture.png", 2, 2, 1, 1, 1, handles, 0), -1);
  EXPECT_EQ(handles[0], -1);
}

TEST_F(Graphs, LoadsWithCompanionAlphaAndRestoresFromTheFile) {
  WriteFile("pic.bgra", BgraFile(20, 10, [](int x, int y) { return 0xFF000000u | CellColour(x, y); }));
  WriteFile("pic_a.bgra", BgraFile(20, 10, [](int x, int) { return x < 10 ? 0xFF202020u : 0xFFC0C0C0u; }));
  const int g = LoadGraphFile("pic.bgra", 0);
  ASSERT_GE(g, 0);
  GraphView view;
  ASSERT_TRUE(GraphViewOf(g, &view));
  EXPECT_TRUE(view.alpha);
  const uint32_t *row = reinterpret_cast<const uint32_t *>(MemImgRow(view.image, 0));
  EXPECT_EQ(row[0] >> 24, 0x20u);
  EXPECT_EQ(row[15] >> 24, 0xC0u);
  EXPECT_EQ(row[15] & 0xFFFFFF, CellColour(15, 0));

  int cells[3];
  ASSERT_EQ(LoadDividedGraphFile("pic.bgra", 3, 2, 1, 10, 10, cells, 0), 0);  // 3 > 2 x 1: two cells
  EXPECT_EQ(GraphPixel(cells[1], 0, 0), CellColour(10, 0));

  // Spoil the pixels; the default restore decodes the file again.
  MemImgFill(view.image, 0, 0, 20, 10, 0);
  GraphView cell;
  ASSERT_TRUE(GraphViewOf(cells[1], &cell));
  MemImgFill(cell.image, 0, 0, 20, 10, 0);
  RestoreAllGraphs();
  EXPECT_EQ(row[15] & 0xFFFFFF, CellColour(15, 0));
  EXPECT_EQ(row[15] >> 24, 0xC0u);
  EXPECT_EQ(GraphPixel(cells[1], 5, 5), CellColour(15, 5));
  EXPECT_EQ(GraphPixel(cells[0], 0, 0), CellColour(0, 0));

  static int restored_count = -1;
  SetGraphRestoreCallback([](int count) { restored_count = count; });
  RestoreAllGraphs();
  EXPECT_EQ(restored_count, 3);
  SetGraphRestoreCallback(nullptr);
}

TEST_F(Graphs, ADepthChangeKeepsEveryGraphsPicture) {
  GraphImage image = MakeImage(16, 8, [](int x, int y) { return uint32_t(x * 16 << 16 | y * 32); });
  const int g = CreateGraphFromGraphImage(&image, nullptr, 0);
  const int part = DeriveGraph(8, 0, 8, 8, g);
  GraphImageRelease(&image);
  ASSERT_EQ(SetScreenMode(-1, -1, 16, -1), 0);
  GraphView view;
  ASSERT_TRUE(GraphViewOf(part, &view));
  EXPECT_EQ(view.image->kind, kMemImg16);
  // Red 160 keeps 5 bits (10100) and widens back to 10100101.
  EXPECT_EQ(GraphPixel(part, 2, 3), uint32_t(0xA5 << 16 | 0x63));
}

// A depth change decodes pictures from files again instead of converting
// their pixels: white stays white, colours that the 16-bit layout cannot
// hold come back exactly, and a non-black colour key still matches.
TEST_F(Graphs, ADepthChangeDecodesPicturesFromTheirFilesAgain) {
  WriteFile("pic.bgra", BgraFile(4, 1, [](int x, int) {
    const uint32_t colours[4] = {0xFFFFFFFF, 0xFF123456, 0xFF0A0B0C, 0xFF000000};
    return colours[x];
  }));
  SetTransparentColor(0x12, 0x34, 0x56);
  const int g = LoadGraphFile("pic.bgra", 0);
  int cells[2];
  ASSERT_EQ(LoadDividedGraphFile("pic.bgra", 2, 2, 1, 2, 1, cells, 0), 0);
  ASSERT_GE(g, 0);
  ASSERT_EQ(SetScreenMode(-1, -1, 16, -1), 0);
  ASSERT_EQ(SetScreenMode(-1, -1, 32, -1), 0);
  for (int handle : {g, cells[0]}) {
    EXPECT_EQ(GraphPixel(handle, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(GraphPixel(handle, 1, 0), 0x123456u);
  }
  EXPECT_EQ(GraphPixel(g, 2, 0), 0x0A0B0Cu);
  EXPECT_EQ(GraphPixel(cells[1], 0, 0), 0x0A0B0Cu);
  GraphView view;
  ASSERT_TRUE(GraphViewOf(g, &view));
  const uint32_t keyed = ReadPixel(MemImgRow(view.image, 0) + 4, 4) & ~view.image->format->NoneMask;
  EXPECT_EQ(keyed & 0xFFFFFF, view.image->transparent);
}

TEST_F(Graphs, RealPicturesBecomeGraphsOfTheirKind) {
  const std::string dir = std::string(FERRO_TESTDATA) + "/pngsuite/";
  if (std::string(FERRO_TESTDATA).empty() || access((dir + "basn6a08.png").c_str(), R_OK) != 0)
    GTEST_SKIP() << "no test data";
  struct Case {
    const char *file;
    bool alpha;
  } cases[] = {{"basn6a08.png", true}, {"basn2c08.png", false}, {"basn3p08.png", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const int g = LoadGraphFile((dir + c.file).c_str(), 0);
    ASSERT_GE(g, 0);
    int w = 0, h = 0;
    GetGraphSize(g, &w, &h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    GraphView view;
    ASSERT_TRUE(GraphViewOf(g, &view));
    EXPECT_EQ(view.alpha, c.alpha);
    EXPECT_EQ(view.image->kind, kMemImg32);
    EXPECT_EQ(GraphRecordOf(g)->palette_flag, std::string(c.file) == "basn3p08.png");
    EXPECT_STREQ(GraphRecordOf(g)->file_name, (dir + c.file).substr(0, 64).c_str());
  }
}
