// Fonts: handles, defaults, splitting, the glyph cache, edges, drawing and
// the on-screen log's text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/library.h"
#include "core/log.h"
#include "ferro.h"
#include "graphics/draw_queue.h"
#include "graphics/font.h"
#include "graphics/graph_color.h"
#include "platform/headless.h"
#include "platform/platform_glyph.h"
#include "platform/text.h"

using namespace ferro;

namespace {

ColorData Xrgb32() {
  ColorData c;
  ColorDataXrgb32(&c);
  return c;
}

// A 32-bit picture that text is drawn into.
struct Canvas {
  ColorData format = Xrgb32();
  std::vector<uint32_t> pixels;
  MemImg img{};
  TextTarget target{};

  explicit Canvas(int w = 640, int h = 480, uint32_t fill = 0) : pixels(static_cast<size_t>(w) * h, fill) {
    img.mark = kMemImgMark;
    img.width = w;
    img.height = h;
    img.pitch = w * 4;
    img.pitch_shift = -1;
    img.format = &format;
    img.kind = kMemImg32;
    img.pixels = reinterpret_cast<uint8_t *>(pixels.data());
    target = TextTarget{RasterTarget{img.pixels, img.pitch, w, h, kTarget32}, ClipRect{0, 0, w, h}, 0, 0, 0xFFFFFF,
                        &format};
    SetTextTargetOverride(&target);
  }
  ~Canvas() { SetTextTargetOverride(nullptr); }
  void Use() { SetTextTargetOverride(&target); }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * img.width + x] & 0xFFFFFF; }
  int Count(uint32_t value) const {
    int n = 0;
    for (uint32_t p : pixels) n += (p & 0xFFFFFF) == value;
    return n;
  }
  void Clear(uint32_t v = 0) { std::fill(pixels.begin(), pixels.end(), v); }
};

std::string ReadFile(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every test starts from an empty font table with the default font made.
class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    FontSystemEnd();
    canvas_ = std::make_unique<Canvas>();
    ASSERT_EQ(FontSystemStart(), 0);
  }
  void TearDown() override {
    FontSystemEnd();
    canvas_.reset();
  }
  std::unique_ptr<Canvas> canvas_;
};

int AdvanceOf(int font, const char *ch) { return GetTextWidthFormatWithFont(font, "%s", ch); }

}  // namespace

//--- Handles and settings ---------------------------------------------------------

TEST_F(Fonts, TheFortyFirstFontFailsWithTheLimitMessage) {
  SetLogFolder(".");
  CreateLogFile();
  std::vector<int> handles;
  // The default font holds one of the 40 slots.
  for (int i = 0; i < 39; i++) {
    const int h = CreateFontToHandle("", 12, -1, -1, -1, -1, 0, -1, -1);
    ASSERT_GE(h, 0) << i;
    EXPECT_EQ(h & 0x78000000, 0x20000000);
    handles.push_back(h);
  }
  EXPECT_EQ(CreateFontToHandle("", 12, -1, -1, -1, -1, 0, -1, -1), -1);
  EXPECT_NE(ReadFile("Log.txt").find("作成できるフォントハンドル数 40 の限界を超えました"), std::string::npos);

  // A freed slot is taken again, under a new check number; the old handle is dead.
  const int old = handles[5];
  ASSERT_EQ(DeleteFontToHandle(old), 0);
  EXPECT_EQ(DeleteFontToHandle(old), -1);
  const int again = CreateFontToHandle("", 12, -1, -1, -1, -1, 0, -1, -1);
  ASSERT_GE(again, 0);
  EXPECT_EQ(again & 0xFFFF, old & 0xFFFF);
  EXPECT_NE(again, old);
  EXPECT_EQ(DrawTextFormatWithFont(0, 0, 0xFFFFFF, old, "x"), -1);
  EXPECT_NE(ReadFile("Log.txt").find("フォントハンドル値が異常です"), std::string::npos);
  SetLogFolder("");
}

TEST_F(Fonts, DefaultsAndTheEdgeRule) {
  const int h = CreateFontToHandle("", 16, 6, -1, -1, -1, -1, -1, -1);
  ASSERT_GE(h, 0);
  const FontSettings d = DefaultFontSettings();
  const FontSettings &s = FontFromHandle(h)->settings;
  EXPECT_STREQ(s.face, d.face);
  EXPECT_EQ(s.size, d.size);
  EXPECT_EQ(s.thickness, d.thickness);
  EXPECT_EQ(s.type, d.type);
  EXPECT_EQ(s.charset, d.charset);
  EXPECT_EQ(s.edge, d.edge);
  EXPECT_EQ(s.italic, d.italic);

  // It draws exactly like the default font.
  DrawText(10, 10, "Ferro ゴシック 123", 0xFFFFFF, 0);
  const std::vector<uint32_t> by_default = canvas_->pixels;
  canvas_->Clear();
  DrawTextFormatWithFont(10, 10, 0xFFFFFF, h, "Ferro ゴシック 123");
  EXPECT_EQ(canvas_->pixels, by_default);
  EXPECT_GT(canvas_->Count(0xFFFFFF), 100);

  struct Case {
    int type, edge, want_type, want_edge;
  } cases[] = {{0, 2, 1, 2}, {2, 3, 3, 3}, {0, 1, 0, 1}, {1, -1, 1, 1}, {-1, 9, 1, 9}};
  for (const Case &c : cases) {
    const int f = CreateFontToHandle("", 20, -1, c.type, -1, c.edge, 0, -1, -1);
    ASSERT_GE(f, 0);
    EXPECT_EQ(FontFromHandle(f)->settings.type, c.want_type) << c.type << "/" << c.edge;
    EXPECT_EQ(FontFromHandle(f)->settings.edge, c.want_edge);
    DeleteFontToHandle(f);
  }
}

TEST_F(Fonts, CellGeometryFollowsSizeAndEdge) {
  for (int type : {0, 1, 3}) {
    for (int size : {15, 16, 20, 30}) {
      const int h = CreateFontToHandle("HGPｺﾞｼｯｸE", size, 2, type, -1, type ? 2 : 1, 0, -1, -1);
      ASSERT_GE(h, 0);
      const Font *f = FontFromHandle(h);
      const int e = (type & 1) ? 2 : 0;
      EXPECT_EQ(f->cell_w % 8, 0);
      EXPECT_EQ(f->cell_h % 2, 0);
      EXPECT_GE(f->cell_h, size + 2 * e);
      EXPECT_GE(f->cell_w, f->cell_h);
      EXPECT_GE(f->cell_count, 20);
      EXPECT_LE(f->cell_count, 2024);
      EXPECT_EQ(f->bits_per_pixel, type == 0 ? 1 : 8);
      DeleteFontToHandle(h);
    }
  }
}

//--- Strings -----------------------------------------------------------------------

TEST(FontSplit, MixedStringsSplitIntoCharacters) {
  struct Case {
    const char *text;
    int charset;
    std::vector<int> lengths;
  } cases[] = {
      {"Aｱ漢b", 1, {1, 1, 2, 1}},
      {"ｶﾞ　x", 1, {1, 1, 2, 1}},       // half-width katakana are single bytes
      {"\x81", 1, {1}},                  // a lead byte cut off by the end
      {"a\xE0", 0, {1, 1}},
      {"\xB0\xA1z", 2, {2, 1}},          // Hangul: any high byte leads
      {"\xB0\xA1z", 1, {1, 1, 1}},
  };
  for (const Case &c : cases) {
    std::vector<int> got;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(c.text);
    while (*p) {
      got.push_back(FontCharLength(p, c.charset));
      p += got.back();
    }
    EXPECT_EQ(got, c.lengths) << c.text;
  }
}

TEST_F(Fonts, WidthIsTheSumOfAdvances) {
  const int f = CreateFontToHandle("HGPｺﾞｼｯｸE", 20, 2, 3, -1, -1, 0, -1, -1);
  ASSERT_GE(f, 0);
  const char *parts[] = {"A", "ｱ", "漢", " ", "　", "g", "ヨ", "1"};
  std::string all;
  int sum = 0;
  for (const char *p : parts) {
    const int a = AdvanceOf(f, p);
    EXPECT_GT(a, 0) << p;
    sum += a;
    all += p;
  }
  EXPECT_EQ(GetTextWidthFormatWithFont(f, "%s", all.c_str()), sum);
  EXPECT_EQ(GetTextWidthFormatWithFont(f, "%s", ""), 0);
  EXPECT_EQ(GetTextWidthFormatWithFont(0x20000000 | 39, "x"), -1);

  // The proportional face is proportional; the monospaced one is not.
  EXPECT_LT(AdvanceOf(f, "i"), AdvanceOf(f, "W"));
  const int mono = CreateFontToHandle("HGｺﾞｼｯｸE", 20, 2, 3, -1, -1, 0, -1, -1);
  EXPECT_EQ(AdvanceOf(mono, "i"), AdvanceOf(mono, "W"));
  EXPECT_GT(AdvanceOf(mono, "漢"), AdvanceOf(mono, "W"));
}

TEST(FontConversion, TheTableAgreesWithTheConverter) {
  int checked = 0;
  for (int lead = 0x81; lead <= 0xFC; lead += 7) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; trail++) {
      const unsigned char b[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
      const uint32_t slow = plat::Cp932CharToUnicode(b, 2);
      // A pair the converter refuses comes back as its trail byte alone.
      const uint32_t want = slow == plat::Cp932CharToUnicode(b + 1, 1) ? 0 : slow;
      ASSERT_EQ(plat::Cp932ToUnicodeFast(b, 2), want) << lead << " " << trail;
      checked++;
    }
  }
  EXPECT_GT(checked, 1000);
  const unsigned char kana[1] = {0xB1};
  EXPECT_EQ(plat::Cp932ToUnicodeFast(kana, 1), 0xFF71u);
  const unsigned char kanji[2] = {0x8A, 0xBF};  // 漢
  EXPECT_EQ(plat::Cp932ToUnicodeFast(kanji, 2), 0x6F22u);
}

//--- Edges and coverage -------------------------------------------------------------

// Edges above 4 are a full square: the two-pass edge gives exactly the
// pixels of spreading every covered pixel through the square, clipped to
// the cell, plain and anti-aliased, for random glyphs.
TEST(FontEdge, LargeEdgesMatchSpreadingThroughTheSquare) {
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 60; round++) {
    const int e = round < 10 ? 5 + round : static_cast<int>(5 + next(60));
    const bool aa = round % 2;
    const int bw = 1 + static_cast<int>(next(40)), bh = 1 + static_cast<int>(next(40));
    std::vector<uint8_t> bits(static_cast<size_t>(bw) * bh);
    for (uint8_t &b : bits) b = next(3) == 0 ? static_cast<uint8_t>(aa ? next(70) : 1) : 0;
    // Sometimes the cell is smaller than the glyph with its edge.
    const int w = round % 3 == 0 ? 1 + static_cast<int>(next(bw + 2 * e)) : bw + 2 * e;
    const int h = round % 5 == 0 ? 1 + static_cast<int>(next(bh + 2 * e)) : bh + 2 * e;
    const int stride = w + 3;
    std::vector<uint8_t> edge(static_cast<size_t>(stride) * h, 0), glyph(edge), want(edge);
    FontComposeCell(bits.data(), bw, bh, e, aa, edge.data(), glyph.data(), w, h, stride);
    for (int gy = 0; gy < bh; gy++)
      for (int gx = 0; gx < bw; gx++) {
        const int v = std::min(bits[gy * bw + gx] * (aa ? 1 : 64), 64);
        for (int y = gy; y <= gy + 2 * e && y < h; y++)
          for (int x = gx; x <= gx + 2 * e && x < w; x++)
            want[y * stride + x] = static_cast<uint8_t>(std::max<int>(want[y * stride + x], v));
      }
    ASSERT_TRUE(edge == want) << "round " << round << " edge " << e << " glyph " << bw << "x" << bh;
  }
}

TEST(FontEdge, ASinglePixelSpreadsToExactlyTheMask) {
  for (int e = 1; e <= 6; e++) {
    const int n = 2 * e + 1;
    const uint8_t one = 1;
    std::vector<uint8_t> edge(static_cast<size_t>(n) * n, 0), glyph(edge);
    FontComposeCell(&one, 1, 1, e, false, edge.data(), glyph.data(), n, n, n);
    const uint8_t *mask = FontEdgeMask(e);
    for (int y = 0; y < n; y++) {
      for (int x = 0; x < n; x++) {
        EXPECT_EQ(edge[y * n + x], mask[y * n + x] ? 64 : 0) << e << ": " << x << "," << y;
        EXPECT_EQ(glyph[y * n + x], x == e && y == e ? 64 : 0);
      }
    }
  }
  const uint8_t *plus = FontEdgeMask(1);
  EXPECT_EQ(std::vector<uint8_t>(plus, plus + 9), (std::vector<uint8_t>{0, 1, 0, 1, 1, 1, 0, 1, 0}));
  const uint8_t *three = FontEdgeMask(3);
  EXPECT_EQ(std::vector<uint8_t>(three, three + 7), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0}));
  // Beyond 4 the mask is the whole square.
  const uint8_t *five = FontEdgeMask(5);
  EXPECT_EQ(std::count(five, five + 121, 1), 121);

  // Anti-aliased coverage spreads as the largest neighbour; the glyph keeps its own.
  const uint8_t grey[2] = {40, 64};
  std::vector<uint8_t> edge(4 * 3, 0), glyph(edge);
  FontComposeCell(grey, 2, 1, 1, true, edge.data(), glyph.data(), 4, 3, 4);
  EXPECT_EQ(edge[1 * 4 + 0], 40);  // left of the 40
  EXPECT_EQ(edge[1 * 4 + 1], 64);  // the 40 itself touches the 64
  EXPECT_EQ(glyph[1 * 4 + 1], 40);
  EXPECT_EQ(edge[0 * 4 + 1], 40);  // above the 40
}

TEST_F(Fonts, EdgedTextHasBothColoursAndAntialiasingHasLevels) {
  // Pixels that are neither background, text colour nor edge colour.
  auto mixed = [&] {
    int n = 0;
    for (uint32_t p : canvas_->pixels) n += (p & 0xFFFFFF) != 0 && (p & 0xFFFFFF) != 0xFFFFFF && (p & 0xFFFFFF) != 0xFF;
    return n;
  };
  const int plain = CreateFontToHandle("", 20, -1, 1, -1, 1, 0, -1, -1);
  canvas_->Clear(0x0000FF);
  DrawTextFormatWithFont(20, 20, 0xFFFFFF, plain, "漢字 ABC");
  const int white = canvas_->Count(0xFFFFFF);
  EXPECT_GT(white, 100);
  EXPECT_GT(canvas_->Count(0), white / 4);  // the edge
  EXPECT_EQ(mixed(), 0);                    // plain fonts have two colours only

  canvas_->Clear(0x0000FF);
  const int aa = CreateFontToHandle("", 20, -1, 3, -1, 1, 0, -1, -1);
  DrawTextFormatWithFont(20, 20, 0xFFFFFF, aa, "漢字 ABC");
  EXPECT_GT(mixed(), 50);  // intermediate levels
  EXPECT_GT(canvas_->Count(0), 50);

  // Every white pixel of an edged font is touched by its edge: no glyph pixel
  // lies next to the blue background.
  canvas_->Clear(0x0000FF);
  DrawTextFormatWithFont(20, 20, 0xFFFFFF, plain, "漢字 ABC");
  for (int y = 1; y < 479; y++) {
    for (int x = 1; x < 639; x++) {
      if (canvas_->At(x, y) == 0xFFFFFF) {
        ASSERT_NE(canvas_->At(x - 1, y), 0xFFu);
        ASSERT_NE(canvas_->At(x + 1, y), 0xFFu);
        ASSERT_NE(canvas_->At(x, y - 1), 0xFFu);
        ASSERT_NE(canvas_->At(x, y + 1), 0xFFu);
      }
    }
  }
}

TEST_F(Fonts, SixteenBitTargetsGetTheSameText) {
  ColorData rgb565;
  ColorDataRgb565(&rgb565);
  std::vector<uint16_t> pixels(200 * 40, 0x001F);
  MemImg img{};
  img.mark = kMemImgMark;
  img.width = 200, img.height = 40, img.pitch = 400;
  img.format = &rgb565;
  img.kind = kMemImg16;
  img.pixels = reinterpret_cast<uint8_t *>(pixels.data());
  const TextTarget t{RasterTarget{img.pixels, img.pitch, 200, 40, kTarget16}, ClipRect{0, 0, 200, 40}, 0, 0, 0xFFFFFF,
                     &rgb565};
  SetTextTargetOverride(&t);
  const int f = CreateFontToHandle("", 20, -1, 3, -1, -1, 0, -1, -1);
  // Colour values are made for the screen's format: red is 0xF800.
  DrawTextFormatWithFont(2, 2, 0xF800, f, "漢字AB");
  int red = 0, black = 0, mixed = 0;
  for (uint16_t p : pixels) {
    red += p == 0xF800;
    black += p == 0;
    mixed += p != 0xF800 && p != 0 && p != 0x001F;
  }
  EXPECT_GT(red, 50);
  EXPECT_GT(black, 50);
  EXPECT_GT(mixed, 20);
  canvas_->Use();
}

TEST_F(Fonts, BrightnessBlendAndClipApply) {
  const int f = CreateFontToHandle("", 20, -1, 0, -1, -1, 0, -1, -1);
  canvas_->target.brightness = 0x8040FF;
  canvas_->Use();
  DrawTextFormatWithFont(10, 10, 0xFFFFFF, f, "漢字");
  EXPECT_GT(canvas_->Count(0x8040FF), 20);
  EXPECT_EQ(canvas_->Count(0xFFFFFF), 0);

  // Alpha at 128 over black gives half the colour; parameter 0 draws nothing.
  canvas_->Clear();
  canvas_->target.brightness = 0xFFFFFF;
  canvas_->target.blend_mode = 1;
  canvas_->target.blend_param = 0;
  canvas_->Use();
  DrawTextFormatWithFont(10, 10, 0xFFFFFF, f, "漢字");
  EXPECT_EQ(canvas_->Count(0), 640 * 480);
  canvas_->target.blend_param = 128;
  canvas_->Use();
  DrawTextFormatWithFont(10, 10, 0xFFFFFF, f, "漢字");
  EXPECT_GT(canvas_->Count(0x7F7F7F), 20);
  EXPECT_EQ(canvas_->Count(0xFFFFFF), 0);

  // Clipped text stays inside the clip area, even far outside the picture.
  canvas_->Clear();
  canvas_->target.clip = ClipRect{100, 100, 110, 110};
  canvas_->target.blend_mode = 0;
  canvas_->Use();
  for (int x : {-5000, 90, 100, 104, 2000})
    for (int y : {-5000, 90, 100, 104, 2000}) DrawTextFormatWithFont(x, y, 0xFFFFFF, f, "漢W");
  for (int y = 0; y < 480; y++) {
    for (int x = 0; x < 640; x++) {
      const bool inside = x >= 100 && x < 110 && y >= 100 && y < 110;
      ASSERT_TRUE(inside || !canvas_->At(x, y)) << x << "," << y;
    }
  }
  EXPECT_GT(canvas_->Count(0xFFFFFF), 0);
}

//--- The glyph cache -------------------------------------------------------------------

TEST_F(Fonts, AWholeStringDrawsLikeItsCharactersOneByOne) {
  // A big font with a small cache: the string has more distinct characters
  // than the cache first holds, and some repeat after others were cached.
  const int f = CreateFontToHandle("", 100, -1, 0, -1, -1, 0, -1, -1);
  ASSERT_GE(f, 0);
  ASSERT_LT(FontFromHandle(f)->cell_count, 60);
  std::string text;
  for (int i = 0; i < 90; i++) {
    const int k = i < 60 ? i : i - 60;
    const char ch[3] = {static_cast<char>(0x88 + k / 40), static_cast<char>(0x9F + k % 40), 0};
    text += ch;
  }
  Canvas whole(9000, 110);
  DrawTextFormatWithFont(0, 0, 0xFFFFFF, f, "%s", text.c_str());
  Canvas parts(9000, 110);
  int x = 0;
  for (size_t i = 0; i < text.size(); i += 2) {
    const std::string ch = text.substr(i, 2);
    DrawTextFormatWithFont(x, 0, 0xFFFFFF, f, "%s", ch.c_str());
    x += AdvanceOf(f, ch.c_str());
  }
  EXPECT_EQ(x, GetTextWidthFormatWithFont(f, "%s", text.c_str()));
  EXPECT_GT(whole.Count(0xFFFFFF), 50000);
  EXPECT_TRUE(whole.pixels == parts.pixels);
}

TEST_F(Fonts, ManyDistinctKanjiSettleInTheCache) {
  const int f = CreateFontToHandle("HGPｺﾞｼｯｸE", 30, 4, 3, -1, -1, 0, -1, -1);
  ASSERT_GE(f, 0);
  std::string text;
  for (int i = 0; i < 300; i++) {
    const char ch[3] = {static_cast<char>(0x89 + i / 90), static_cast<char>(0x40 + i % 90), 0};
    text += ch;
  }
  DrawTextFormatWithFont(0, 0, 0xFFFFFF, f, "%s", text.c_str());
  DrawTextFormatWithFont(0, 0, 0xFFFFFF, f, "%s", text.c_str());
  const Font *font = FontFromHandle(f);
  ASSERT_GE(font->cell_count, 300);
  // After the second pass every character is still cached.
  int cached = 0;
  for (int i = 0; i < font->cell_count; i++) cached += font->cell_info[i].code >= 0;
  EXPECT_GE(cached, 300);
}

// Large edged fonts: a line of distinct characters stays cached, so
// drawing it again renders nothing again (the largest font with the
// largest edge, and one with more characters than 16 MB of cells hold).
TEST_F(Fonts, ALineOfALargeEdgedFontStaysCached) {
  const struct {
    int size, edge, chars;
  } cases[] = {{512, 64, 25}, {512, 8, 40}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.edge);
    const int f = CreateFontToHandle("HGPｺﾞｼｯｸE", c.size, 4, 3, -1, c.edge, 0, -1, -1);
    ASSERT_GE(f, 0);
    std::string text;
    for (int i = 0; i < c.chars; i++) {
      const char ch[3] = {static_cast<char>(0x88), static_cast<char>(0x9F + i), 0};
      text += ch;
    }
    DrawTextFormatWithFont(0, 0, 0xFFFFFF, f, "%s", text.c_str());
    const Font *font = FontFromHandle(f);
    std::vector<int32_t> first;
    for (int i = 0; i < font->cell_count; i++) first.push_back(font->cell_info[i].code);
    DrawTextFormatWithFont(0, 0, 0xFFFFFF, f, "%s", text.c_str());
    int cached = 0;
    for (int i = 0; i < font->cell_count; i++) cached += font->cell_info[i].code >= 0;
    EXPECT_GE(cached, c.chars);
    std::vector<int32_t> second;
    for (int i = 0; i < font->cell_count; i++) second.push_back(font->cell_info[i].code);
    EXPECT_EQ(first, second);  // nothing was given up and made again
    DeleteFontToHandle(f);
  }
}

//--- Loss and rebuild -------------------------------------------------------------------

TEST_F(Fonts, EveryHandleStillDrawsAfterARebuild) {
  int lost = -1;
  const int a = CreateFontToHandle("HGPｺﾞｼｯｸE", 30, 4, 3, -1, -1, 0, -1, -1);
  const int b = CreateFontToHandle("HGｺﾞｼｯｸE", 15, 2, 0, -1, -1, 0, -1, -1);
  SetFontLostFlag(b, &lost);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  DrawTextFormatWithFont(0, 0, 0xFFFFFF, a, "再構築 %d", 1);
  DrawTextFormatWithFont(0, 100, 0xFF0000, b, "Rebuild あ");
  DrawText(0, 200, "default", 0x00FF00, 0);
  const std::vector<uint32_t> before = canvas_->pixels;
  const int a_width = GetTextWidthFormatWithFont(a, "再構築");

  ASSERT_EQ(RebuildAllFonts(), 0);
  EXPECT_EQ(lost, 0);
  canvas_->Clear();
  EXPECT_EQ(DrawTextFormatWithFont(0, 0, 0xFFFFFF, a, "再構築 %d", 1), 0);
  EXPECT_EQ(DrawTextFormatWithFont(0, 100, 0xFF0000, b, "Rebuild あ"), 0);
  EXPECT_EQ(DrawText(0, 200, "default", 0x00FF00, 0), 0);
  EXPECT_EQ(canvas_->pixels, before);
  EXPECT_EQ(GetTextWidthFormatWithFont(a, "再構築"), a_width);

  DeleteFontToHandle(b);
  EXPECT_EQ(lost, 1);
}

//--- Bad input ---------------------------------------------------------------------------

TEST_F(Fonts, BadInputNeitherCrashesNorOverruns) {
  // A face that does not exist falls back to an installed Gothic.
  const int missing = CreateFontToHandle("存在しない書体", 20, -1, 3, -1, -1, 0, -1, -1);
  ASSERT_GE(missing, 0);
  EXPECT_GT(GetTextWidthFormatWithFont(missing, "漢"), 10);

  // Size 0 takes the default height; absurd sizes fail.
  const int zero = CreateFontToHandle("", 0, -1, -1, -1, -1, 0, -1, -1);
  ASSERT_GE(zero, 0);
  EXPECT_EQ(FontFromHandle(zero)->settings.size, 16);
  EXPECT_EQ(CreateFontToHandle("", 1000, -1, -1, -1, -1, 0, -1, -1), -1);
  EXPECT_EQ(CreateFontToHandle("", 20, -1, 1, -1, 100000, 0, -1, -1) >= 0, true);

  // A string cut inside a two-byte character draws its whole part only.
  EXPECT_EQ(DrawText(0, 0, "AB\x8A", 0xFFFFFF, 0), 0);
  EXPECT_EQ(DrawText(0, 0, "", 0xFFFFFF, 0), 0);
  EXPECT_EQ(DrawText(0, 0, nullptr, 0xFFFFFF, 0), -1);

  // Formats longer than the buffer are cut at 1023 bytes, never in the middle of a character.
  const std::string long_ascii(5000, 'x');
  EXPECT_EQ(GetTextWidthFormatWithFont(missing, "%s", long_ascii.c_str()), 1023 * AdvanceOf(missing, "x"));
  std::string long_kanji = "x";
  for (int i = 0; i < 3000; i++) long_kanji += "漢";
  EXPECT_EQ(GetTextWidthFormatWithFont(missing, "%s", long_kanji.c_str()),
            AdvanceOf(missing, "x") + 511 * AdvanceOf(missing, "漢"));
  EXPECT_EQ(DrawTextFormatWithFont(-100, -5, 0xFFFFFF, missing, "%s", long_kanji.c_str()), 0);
  EXPECT_EQ(DrawTextFormat(0, 300, 0xFFFFFF, "%s", long_kanji.c_str()), 0);
}

TEST_F(Fonts, RandomBytesDrawAndMeasureSafely) {
  const int fonts[] = {DefaultFontHandle(), CreateFontToHandle("", 24, -1, 3, 2, 3, 1, -1, -1),
                       CreateFontToHandle("HGPｺﾞｼｯｸE", 15, 2, 3, 0, -1, 0, -1, -1)};
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 300; round++) {
    char text[64];
    const int n = static_cast<int>(next() % 63);
    for (int i = 0; i < n; i++) text[i] = static_cast<char>(1 + next() % 255);
    text[n] = 0;
    for (int f : fonts) {
      ASSERT_GE(f, 0);
      EXPECT_GE(GetTextWidthFormatWithFont(f, "%s", text), 0);
      EXPECT_EQ(DrawTextFormatWithFont(static_cast<int>(next() % 700) - 30, static_cast<int>(next() % 520) - 20,
                                       0xFFFFFF, f, "%s", text),
                0);
    }
  }
}

//--- The on-screen log ----------------------------------------------------------------------

TEST(ScreenLogText, ScrollsSkipsQuestionMarksAndDrawsWithAnEdge) {
  FontSystemEnd();
  headless::Reset();
  ChangeWindowMode(1);
  ASSERT_EQ(InitLibrary(), 0);
  for (int i = 0; i < 40; i++) PrintScreenLog("line %d?\n", i);
  const int visible = ScreenLogVisibleLines();
  ASSERT_EQ(visible, 30);
  // 40 lines and a final line feed: the last visible line is the empty new one.
  EXPECT_STREQ(ScreenLogLine(visible - 2), "line 39");
  EXPECT_STREQ(ScreenLogLine(0), "line 11");
  PrintScreenLog("全角\tと?タブ");
  EXPECT_STREQ(ScreenLogLine(visible - 1), "全角    とタブ");

  // Lines wrap at the screen width as measured with the real font.
  PrintScreenLog("\n%s", std::string(200, 'W').c_str());
  const int first = static_cast<int>(strlen(ScreenLogLine(visible - 2)));
  EXPECT_LT(first, 200);
  EXPECT_GE(GetTextWidthFormatWithFont(DefaultFontHandle(), "%sW", ScreenLogLine(visible - 2)), 640);

  Canvas screen(640, 480, 0x0000FF);
  ScreenLogDraw();
  EXPECT_GT(screen.Count(0xFFFFFF), 500);
  EXPECT_GT(screen.Count(0), 500);
  // Nothing drawn below the last line.
  for (int y = 16 * visible; y < 480; y++)
    for (int x = 0; x < 640; x++) ASSERT_EQ(screen.At(x, y), 0xFFu);
  EXPECT_EQ(EndLibrary(), 0);
  FontSystemEnd();
}

//--- On the real screen ---------------------------------------------------------------------

TEST(FontsOnScreen, TextReachesTheBackScreenTheLogIsFlippedAndModeChangesKeepFonts) {
  FontSystemEnd();
  headless::Reset();
  ChangeWindowMode(1);
  ASSERT_EQ(InitLibrary(), 0);
  ASSERT_EQ(SetDrawTarget(FERRO_SCREEN_BACK), 0);
  const int f = CreateFontToHandle("HGPｺﾞｼｯｸE", 20, 2, 3, -1, -1, 0, -1, -1);
  ASSERT_GE(f, 0);
  // Pixels of the back screen equal to a colour value.
  auto count_back = [](int colour) {
    DrawQueueFlush();  // text drawn by the draw threads is complete
    const MemImg *back = ScreenImage(FERRO_SCREEN_BACK);
    const uint32_t value = static_cast<uint32_t>(colour), mask = back->kind == kMemImg32 ? 0xFFFFFF : 0xFFFF;
    int n = 0;
    for (int y = 0; y < back->height; y++) {
      const uint8_t *row = back->pixels + static_cast<size_t>(y) * back->pitch;
      for (int x = 0; x < back->width; x++) {
        const uint32_t p = back->kind == kMemImg32 ? reinterpret_cast<const uint32_t *>(row)[x]
                                                   : reinterpret_cast<const uint16_t *>(row)[x];
        n += (p & mask) == (value & mask);
      }
    }
    return n;
  };
  EraseDrawScreen();
  EXPECT_EQ(DrawTextFormatWithFont(10, 10, MakeColor(255, 255, 255), f, "文字 %d", 42), 0);
  const int white = count_back(MakeColor(255, 255, 255));
  EXPECT_GT(white, 50);

  // The draw state applies: half brightness gives no white at all.
  EraseDrawScreen();
  SetDrawBrightness(128, 128, 128);
  DrawTextFormatWithFont(10, 10, MakeColor(255, 255, 255), f, "文字 %d", 42);
  EXPECT_EQ(count_back(MakeColor(255, 255, 255)), 0);
  EXPECT_EQ(count_back(MakeColor(128, 128, 128)), white);
  SetDrawBrightness(255, 255, 255);

  // The on-screen log is drawn over the back screen as it is shown.
  EraseDrawScreen();
  PrintScreenLog("画面ログ");
  ASSERT_EQ(FlipScreen(), 0);
  const headless::Frame &frame = headless::LastFrame();
  int log_white = 0, below = 0;
  for (int y = 0; y < frame.height; y++)
    for (int x = 0; x < frame.width; x++) {
      const uint32_t p = frame.pixels[static_cast<size_t>(y) * frame.width + x] & 0xFFFFFF;
      if (p == 0xFFFFFF) (y < 16 ? log_white : below)++;
    }
  EXPECT_GT(log_white, 30);
  EXPECT_EQ(below, 0);

  // A new screen mode rebuilds every font under its old handle.
  const int depth = ScreenImage(FERRO_SCREEN_BACK)->kind == kMemImg32 ? 16 : 32;
  ASSERT_EQ(SetScreenMode(640, 480, depth, -1), 0);
  SetDrawTarget(FERRO_SCREEN_BACK);
  EraseDrawScreen();
  EXPECT_EQ(DrawTextFormatWithFont(10, 10, MakeColor(255, 255, 255), f, "文字"), 0);
  EXPECT_GT(count_back(MakeColor(255, 255, 255)), 30);
  EXPECT_EQ(EndLibrary(), 0);
}
