// raster_test.cpp - the software renderer's routines and pixel arithmetic,
// driven directly on images the tests own.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "graphics/blend.h"
#include "graphics/raster.h"
#include "graphics/raster_walk.h"
#include "graphics/raster_vector.h"

namespace ferro {
namespace {

// A 32-bit image with a fence of known pixels around it: anything written
// outside the image proper shows up in the fence.
struct Image32 {
  static constexpr int kFence = 64;
  static constexpr uint32_t kFenceValue = 0xDEADBEEF;
  int width, height, pitch_px;
  std::vector<uint32_t> store;
  Image32(int w, int h, uint32_t fill = 0) : width(w), height(h), pitch_px(w + 2 * kFence) {
    store.assign(static_cast<size_t>(pitch_px) * (h + 2 * kFence), kFenceValue);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) at(x, y) = fill;
  }
  uint32_t &at(int x, int y) { return store[static_cast<size_t>(y + kFence) * pitch_px + x + kFence]; }
  RasterTarget target() {
    RasterTarget t;
    t.pixels = reinterpret_cast<uint8_t *>(&at(0, 0));
    t.pitch = pitch_px * 4;
    t.width = width;
    t.height = height;
    t.kind = kTarget32;
    return t;
  }
  // The image as a source; the fence around it reads as kFenceValue.
  RasterSource source(int kind) {
    RasterSource s;
    s.pixels = reinterpret_cast<const uint8_t *>(&at(0, 0));
    s.pitch = pitch_px * 4;
    s.width = width;
    s.height = height;
    s.kind = kind;
    return s;
  }
  ClipRect whole() const { return ClipRect{0, 0, width, height}; }
  bool FenceIntact() const {
    for (int y = 0; y < height + 2 * kFence; y++)
      for (int x = 0; x < pitch_px; x++) {
        const bool inside = y >= kFence && y < kFence + height && x >= kFence && x < kFence + width;
        if (!inside && store[static_cast<size_t>(y) * pitch_px + x] != kFenceValue) return false;
      }
    return true;
  }
  int Count(uint32_t value) {
    int n = 0;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) n += at(x, y) == value;
    return n;
  }
};

RasterBlend Blend(int mode, int param, bool transparent = false, uint32_t brightness = 0xFFFFFF) {
  RasterBlend b;
  b.mode = mode;
  b.param = param;
  b.transparent = transparent;
  b.brightness = brightness;
  return b;
}

TEST(PackedArithmetic, AddAndSubtractExamples) {
  EXPECT_EQ(PackedAdd32(0x00F0F0F0, 0x00202020), 0x01FFFFFFu);
  EXPECT_EQ(PackedAdd32(0x00000001, 0x00000001), 0x00000002u);
  EXPECT_EQ(PackedAdd32(0x00000000, 0x00123456), 0x00123456u);
  EXPECT_EQ(PackedSub32(0x00102030, 0x00203010), 0x00000020u);
  EXPECT_EQ(PackedAdd16(0xFFFF, 0x0841), 0xFFFFu);
  EXPECT_EQ(PackedSub16(0x0000, 0x0841), 0x0000u);
}

// The subtract against a channel-by-channel reading of its description:
// blue subtracts in full, green and red subtract the source's upper bits
// from the destination with its lowest bit set, a borrow clamps to 0.
TEST(PackedArithmetic, SubtractMatchesChannelDescription) {
  std::mt19937 rng(7);
  auto sub_channel = [](int d, int t, bool full) {
    const int v = full ? d - t : (d | 1) - (t & ~1);
    return v < 0 ? 0 : v;
  };
  for (int i = 0; i < 100000; i++) {
    const uint32_t d = rng() & 0xFFFFFF, t = rng() & 0xFFFFFF;
    const int b = sub_channel(d & 0xFF, t & 0xFF, true);
    const int g = sub_channel((d >> 8) & 0xFF, (t >> 8) & 0xFF, false) - ((d & 0xFF) < (t & 0xFF) ? 1 : 0);
    const int r = sub_channel((d >> 16) & 0xFF, (t >> 16) & 0xFF, false) -
                  ((((d >> 8) & 0xFF) | 1) < ((t >> 8) & 0xFE) ? 1 : 0);
    const uint32_t want = (static_cast<uint32_t>(std::max(r, 0)) << 16) | (std::max(g, 0) << 8) | b;
    ASSERT_EQ(PackedSub32(d, t), want) << std::hex << d << " - " << t;

    const uint32_t d16 = rng() & 0xFFFF, t16 = rng() & 0xFFFF;
    const int b5 = sub_channel(d16 & 31, t16 & 31, true);
    const int g6 = sub_channel((d16 >> 5) & 63, (t16 >> 5) & 63, false) - ((d16 & 31) < (t16 & 31) ? 1 : 0);
    const int r5 = sub_channel((d16 >> 11) & 31, (t16 >> 11) & 31, false) -
                   ((((d16 >> 5) & 63) | 1) < ((t16 >> 5) & 62) ? 1 : 0);
    const uint32_t want16 = (static_cast<uint32_t>(std::max(r5, 0)) << 11) | (std::max(g6, 0) << 5) | b5;
    ASSERT_EQ(PackedSub16(d16, t16), want16) << std::hex << d16 << " - " << t16;
  }
}

// Blend modes over random pixels against a direct evaluation of each
// formula: an alpha source blitted onto a random destination.
TEST(BlendModes, RandomPixelsMatchFormulas) {
  std::mt19937 rng(11);
  const DrawTables &t = Tables();
  const int w = 64, h = 8;
  for (int mode : {0, 1, 2, 3, 4}) {
    for (int param : {1, 77, 200, 255}) {
      for (bool alpha : {false, true}) {
        for (bool transparent : {false, true}) {
          Image32 src(w, h), dst(w, h);
          for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
              uint32_t a = rng() & 0xFF;
              if (x == 0) a = 0;
              if (x == 1) a = 255;
              src.at(x, y) = (a << 24) | (rng() & 0xFFFFFF);
              dst.at(x, y) = rng() & 0xFFFFFF;
            }
          if (!alpha && transparent) src.at(5, 0) = 0;  // the black key
          Image32 before = dst;
          RasterSource s = src.source(alpha ? kSrcArgb : kSrcXrgb);
          BlitPlain(dst.target(), dst.whole(), s, 0, 0, Blend(mode, param, transparent, 0xFFFFFF));
          for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
              const uint32_t sp = src.at(x, y), d = before.at(x, y);
              const int a = alpha ? static_cast<int>(sp >> 24) : 255;
              const bool opaque = !alpha || (a == 255 && (transparent || mode >= 2));
              uint32_t want;
              auto ch = [](uint32_t v, int i) { return static_cast<int>((v >> (8 * i)) & 0xFF); };
              if ((alpha && transparent && a == 0) || (!alpha && transparent && (sp & 0xFFFFFF) == 0)) {
                want = d;
              } else if (mode == 2 || mode == 3) {
                uint32_t term = 0;
                for (int i = 0; i < 3; i++)
                  term |= static_cast<uint32_t>(opaque ? t.product[param][ch(sp, i)] : (param * (a * ch(sp, i))) >> 16) << (8 * i);
                want = mode == 2 ? PackedAdd32(d, term) : PackedSub32(d, term);
              } else if (mode == 4) {
                want = 0;
                for (int i = 0; i < 3; i++)
                  want |= static_cast<uint32_t>(opaque ? (ch(d, i) * ch(sp, i)) >> 8 : (ch(d, i) * ch(sp, i) * a) >> 16) << (8 * i);
              } else if ((mode == 0 || param == 255) && opaque) {
                want = sp;
              } else {
                want = 0;
                for (int i = 0; i < 3; i++) {
                  const int diff = ch(sp, i) - ch(d, i);
                  int v;
                  if (mode == 0 || param == 255) v = ch(d, i) + ((diff * a) >> 8);
                  else if (opaque) v = ch(d, i) + ((diff * param) >> 8);
                  else v = ch(d, i) + ((diff * a * param) >> 16);
                  want |= static_cast<uint32_t>(v) << (8 * i);
                }
              }
              ASSERT_EQ(dst.at(x, y), want) << "mode " << mode << " param " << param << " alpha " << alpha
                                            << " transparent " << transparent << " at " << x << "," << y;
            }
        }
      }
    }
  }
}

// A white pixel no more opaque than FaintLimit leaves every colour of the
// target as it is under copy and alpha at every parameter, so a draw may
// skip it where the top byte is padding; one step more opaque moves black.
TEST(BlendModes, FaintWhitePixelsMoveNoColour) {
  PixelSetup ps;
  ps.tables = &Tables();
  ps.solid = 0xFFFFFF;
  for (int op : {int{kOpCopy}, int{kOpAlpha}})
    for (int param = 1; param <= 255; param++) {
      ps.param = param;
      const int limit = FaintLimit(op, param);
      auto blend = [&](uint32_t d, int a) {
        const uint32_t raw = static_cast<uint32_t>(a) << 24 | 0xFFFFFF;
        return op == kOpCopy ? BlendPixel<Target32, kSrcAlpha8, kOpCopy, false, true>(d, raw, a, ps)
                             : BlendPixel<Target32, kSrcAlpha8, kOpAlpha, false, true>(d, raw, a, ps);
      };
      for (int a = 1; a <= limit; a++) {
        for (uint32_t c = 0; c < 256; c++) {
          const uint32_t d = c << 16 | (c ^ 0x5A) << 8 | (255 - c);
          ASSERT_EQ(blend(d, a) & 0xFFFFFF, d) << "op " << op << " param " << param << " alpha " << a;
        }
      }
      if (limit < 255) {
        EXPECT_NE(blend(0, limit + 1) & 0xFFFFFF, 0u) << "op " << op << " param " << param;
      }
    }
  for (int op : {int{kOpAdd}, int{kOpSub}, int{kOpMul}}) EXPECT_EQ(FaintLimit(op, 6), 0);
}

TEST(BlendModes, ParameterShortCuts) {
  Image32 src(16, 16, 0x80336699), a(32, 32, 0x00102030), b(32, 32, 0x00102030);
  for (int mode : {1, 2, 3}) {
    Image32 d(32, 32, 0x00102030);
    EXPECT_EQ(BlitPlain(d.target(), d.whole(), src.source(kSrcArgb), 4, 4, Blend(mode, 0)), 0);
    EXPECT_EQ(d.Count(0x00102030), 32 * 32) << mode;
  }
  BlitPlain(a.target(), a.whole(), src.source(kSrcArgb), 4, 4, Blend(1, 255, true));
  BlitPlain(b.target(), b.whole(), src.source(kSrcArgb), 4, 4, Blend(0, 0, true));
  EXPECT_EQ(a.store, b.store);
}

TEST(Geometry, FilledAndOutlinedRectangles) {
  Image32 d(40, 40);
  FillRect(d.target(), d.whole(), 10, 10, 20, 20, 0x00FFFFFF, Blend(0, 0));
  EXPECT_EQ(d.Count(0x00FFFFFF), 100);
  EXPECT_EQ(d.at(10, 10), 0x00FFFFFFu);
  EXPECT_EQ(d.at(20, 20), 0u);
  // The outline in add mode: every border pixel is drawn exactly once.
  Image32 o(40, 40);
  OutlineRect(o.target(), o.whole(), 20, 20, 10, 10, 0x00101010, Blend(2, 255));
  EXPECT_EQ(o.Count(0x00101010), 36);
  EXPECT_EQ(o.at(15, 15), 0u);
  Image32 thin(40, 40);
  OutlineRect(thin.target(), thin.whole(), 5, 5, 6, 9, 0x00101010, Blend(2, 255));
  EXPECT_EQ(thin.Count(0x00101010), 4);
  // Brightness modulates a fill once: (c * b) >> 8.
  Image32 br(4, 4);
  FillRect(br.target(), br.whole(), 0, 0, 4, 4, 0x00FF8040, Blend(0, 0, false, 0x00808080));
  EXPECT_EQ(br.at(0, 0), static_cast<uint32_t>(((255 * 128) >> 8) << 16 | ((128 * 128) >> 8) << 8 | ((64 * 128) >> 8)));
}

TEST(Geometry, ZeroWidthClipDrawsNothing) {
  Image32 src(8, 8, 0x00FFFFFF), d(32, 32);
  const ClipRect empty{10, 0, 10, 32};
  EXPECT_EQ(BlitPlain(d.target(), empty, src.source(kSrcXrgb), 8, 8, Blend(0, 0)), 0);
  EXPECT_EQ(FillRect(d.target(), empty, 0, 0, 32, 32, 1, Blend(0, 0)), 0);
  EXPECT_EQ(d.Count(0), 32 * 32);
}

Image32 Numbered(int w, int h) {
  Image32 img(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) img.at(x, y) = 0xFF000000u | static_cast<uint32_t>(y << 8 | x);
  return img;
}

TEST(Geometry, StretchedDrawMirrorsAndScales) {
  Image32 src = Numbered(4, 2), d(16, 8);
  BlitStretched(d.target(), d.whole(), src.source(kSrcXrgb), 8, 0, 0, 4, Blend(0, 0));
  for (int x = 0; x < 8; x++) {
    EXPECT_EQ(d.at(x, 0) & 0xFFFF, static_cast<uint32_t>(3 - x / 2)) << x;
    EXPECT_EQ(d.at(x, 3) & 0xFFFF, static_cast<uint32_t>(0x100 | (3 - x / 2))) << x;
  }
  EXPECT_EQ(d.at(8, 0), 0u);
  // 1:1 without flips is the plain draw; zero size draws nothing.
  Image32 a(16, 8), b(16, 8);
  BlitStretched(a.target(), a.whole(), src.source(kSrcXrgb), 3, 2, 7, 4, Blend(0, 0));
  BlitPlain(b.target(), b.whole(), src.source(kSrcXrgb), 3, 2, Blend(0, 0));
  EXPECT_EQ(a.store, b.store);
  EXPECT_EQ(BlitStretched(a.target(), a.whole(), src.source(kSrcXrgb), 3, 2, 3, 9, Blend(0, 0)), 0);
  // Clipping keeps the mapping of the unclipped rectangle.
  Image32 c(16, 8), e(16, 8);
  BlitStretched(c.target(), c.whole(), src.source(kSrcXrgb), -5, 0, 11, 8, Blend(0, 0));
  BlitStretched(e.target(), ClipRect{0, 0, 16, 8}, src.source(kSrcXrgb), -5, 0, 11, 8, Blend(0, 0));
  for (int x = 0; x < 11; x++) EXPECT_EQ(c.at(x, 0) & 0xFF, static_cast<uint32_t>((x + 5) / 4)) << x;
}

TEST(Geometry, RotationTurnsClockwiseAndMirrors) {
  Image32 src(16, 16, 0xFF000000);
  src.at(15, 8) = 0xFFFFFFFF;  // a marker on the right edge
  Image32 d(64, 64);
  BlitRotated(d.target(), d.whole(), src.source(kSrcArgb), 32, 32, 1.0, M_PI / 2, false, Blend(0, 0, true));
  // Clockwise on screen: the right edge ends up at the bottom.
  int mx = -1, my = -1;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++)
      if (d.at(x, y) == 0xFFFFFFFF) mx = x, my = y;
  EXPECT_GE(my, 32 + 6);
  EXPECT_NEAR(mx, 32, 1);
  EXPECT_EQ(d.Count(0xFF000000) + d.Count(0xFFFFFFFF), 256);

  // Angle 0, scale 1 is the plain draw at the truncated centre less half
  // the size rounded down (an odd picture's middle pixel has its corner on
  // the centre); the turn flag mirrors it in the same place.
  const struct {
    int w, h;
    double cx, cy;
  } cases[] = {{16, 9, 30, 30}, {21, 9, 30, 30}, {3, 3, 10, 10}, {1, 1, 7.9, 20.2}, {5, 2, 33.5, 40.99}, {2, 7, 12, 9}};
  for (const auto &k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " at " << k.cx << "," << k.cy);
    Image32 g = Numbered(k.w, k.h);
    Image32 r(64, 64), p(64, 64), m(64, 64);
    BlitRotated(r.target(), r.whole(), g.source(kSrcArgb), k.cx, k.cy, 1.0, 0.0, false, Blend(0, 0, true));
    BlitRotated(m.target(), m.whole(), g.source(kSrcArgb), k.cx, k.cy, 1.0, 0.0, true, Blend(0, 0, true));
    const int left = static_cast<int>(k.cx) - k.w / 2, top = static_cast<int>(k.cy) - k.h / 2;
    BlitPlain(p.target(), p.whole(), g.source(kSrcArgb), left, top, Blend(0, 0, true));
    EXPECT_EQ(r.store, p.store);
    for (int y = 0; y < k.h; y++)
      for (int x = 0; x < k.w; x++) ASSERT_EQ(m.at(left + x, top + y), g.at(k.w - 1 - x, y)) << x << "," << y;
    EXPECT_EQ(m.Count(0), 64 * 64 - k.w * k.h);
  }
}

// Hostile coordinates: nothing outside the target is written and nothing
// outside the source is read (the source's fence pixels never appear).
TEST(BadInput, HostileCoordinatesStayInside) {
  Image32 src(21, 13, 0xFF00FF00);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const double values[] = {0, -1, 1e-300, 1e-6, 0.5, 1, 3.7, 1e6, 1e12, 1e300, -1e300, inf, -inf, nan,
                           2147483647.0, -2147483648.0, 16777216.5, -16777217.0};
  const int ints[] = {0, -1, 5, 319, 639, 640, 100000, -100000, 2147483647, -2147483647 - 1, 1 << 30};
  std::mt19937 rng(3);
  Image32 d(97, 61);
  const ClipRect clips[] = {d.whole(), ClipRect{10, 5, 90, 50}, ClipRect{96, 60, 97, 61}};
  for (const ClipRect &clip : clips) {
    for (int i = 0; i < 3000; i++) {
      auto dv = [&] { return values[rng() % std::size(values)]; };
      auto iv = [&] { return ints[rng() % std::size(ints)]; };
      const RasterBlend b = Blend(rng() % 5, rng() % 256, rng() % 2, rng() % 2 ? 0xFFFFFF : 0x808080);
      BlitRotated(d.target(), clip, src.source(kSrcArgb), dv(), dv(), dv(), dv(), rng() % 2, b);
      BlitRotated(d.target(), clip, src.source(kSrcArgb), rng() % 200 - 50.0, rng() % 200 - 50.0, dv(), dv(),
                  rng() % 2, b);
      BlitStretched(d.target(), clip, src.source(kSrcXrgb), iv(), iv(), iv(), iv(), b);
      BlitPlain(d.target(), clip, src.source(kSrcArgb), iv(), iv(), b);
      FillRect(d.target(), clip, iv(), iv(), iv(), iv(), 0x00123456, b);
      OutlineRect(d.target(), clip, iv(), iv(), iv(), iv(), 0x00123456, b);
      int64_t corners[4][2];
      for (auto &c : corners) c[0] = (int64_t{iv()} << 18) + rng(), c[1] = (int64_t{iv()} << 18) + rng();
      BlitQuad(d.target(), clip, src.source(kSrcArgb), corners, b);
    }
    ASSERT_TRUE(d.FenceIntact());
    ASSERT_TRUE(src.FenceIntact());
  }
  // The fence value never reached the target: no read left the source.
  for (int y = 0; y < d.height; y++)
    for (int x = 0; x < d.width; x++) ASSERT_NE(d.at(x, y) & 0xFFFFFF, Image32::kFenceValue & 0xFFFFFF);
  // Zero-size sources draw nothing.
  RasterSource empty = src.source(kSrcArgb);
  empty.width = 0;
  EXPECT_EQ(BlitRotated(d.target(), d.whole(), empty, 40, 30, 1, 0, false, Blend(0, 0)), 0);
  EXPECT_EQ(BlitPlain(d.target(), d.whole(), empty, 0, 0, Blend(0, 0)), 0);
}

// Rotated and scaled draws that reach the source's last rows and columns at
// extreme steps stay inside the source.
TEST(BadInput, RotatedEdgesAtManyAngles) {
  Image32 src(7, 5, 0xFFFFFFFF), d(80, 80);
  for (int i = 0; i < 2000; i++) {
    const double angle = i * 0.0137, scale = 0.05 + (i % 97) * 0.2;
    BlitRotated(d.target(), d.whole(), src.source(kSrcArgb), 40 + (i % 7) * 0.3, 40, scale, angle, i % 2,
                Blend(0, 0, true));
  }
  EXPECT_TRUE(d.FenceIntact());
  for (int y = 0; y < 80; y++)
    for (int x = 0; x < 80; x++) ASSERT_TRUE(d.at(x, y) == 0 || d.at(x, y) == 0xFFFFFFFF);
}

// Small rotated draws (the bullets' kind) at any angle and scale, centred
// on and around the clip's edges, draw exactly the target pixels whose
// sample lies inside the source, each showing that sample: checked pixel by
// pixel against the inverse map of the rotation, with the whole target
// outside the clip left alone.
TEST(Geometry, SmallRotatedDrawsCoverExactlyTheSamplesInside) {
  std::mt19937 rng(11);
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
  for (int draw = 0; draw < 3000; draw++) {
    const int w = 1 + rng() % 32, h = 1 + rng() % 32;
    const Image32 src = Numbered(w, h);
    Image32 d(90, 70);
    const ClipRect clip = draw % 3 ? ClipRect{int(rng() % 30), int(rng() % 20), 60 + int(rng() % 31), 50 + int(rng() % 21)}
                                   : d.whole();
    const double scales[] = {1.0, 1.0, -1.0, uniform(0.1, 3), uniform(0.9, 1.1)};
    const double scale = scales[rng() % std::size(scales)];
    const double angle = draw % 7 == 0 ? (rng() % 16) * M_PI / 8 : uniform(-10, 10);
    const double edges_x[] = {double(clip.left), double(clip.right), uniform(-20, 110)};
    const double edges_y[] = {double(clip.top), double(clip.bottom), uniform(-20, 90)};
    const double cx = edges_x[rng() % 3] + uniform(-12, 12), cy = edges_y[rng() % 3] + uniform(-12, 12);
    BlitRotated(d.target(), clip, const_cast<Image32 &>(src).source(kSrcArgb), cx, cy, scale, angle, false,
                Blend(0, 0, true));
    // Target pixel (x, y) samples source position (u, v) in 18-bit fixed
    // point, stepping (c, -s) along a row and (s, c) down a column, from
    // the middle of the source at the truncated centre.
    const int64_t c = static_cast<int64_t>(std::cos(angle) / scale * 262144.0);
    const int64_t s = static_cast<int64_t>(std::sin(angle) / scale * 262144.0);
    const int64_t icx = static_cast<int64_t>(cx), icy = static_cast<int64_t>(cy);
    const int64_t u0 = (int64_t{w} << 17) - icx * c - icy * s;
    const int64_t v0 = (int64_t{h} << 17) + icx * s - icy * c;
    for (int y = 0; y < d.height; y++)
      for (int x = 0; x < d.width; x++) {
        const int64_t u = u0 + x * c + y * s, v = v0 - x * s + y * c;
        const bool in_clip = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
        const bool inside = in_clip && u >= 0 && u < (int64_t{w} << 18) && v >= 0 && v < (int64_t{h} << 18);
        const uint32_t want = inside ? src.store[static_cast<size_t>((v >> 18) + Image32::kFence) * src.pitch_px +
                                                 (u >> 18) + Image32::kFence]
                                     : 0;
        ASSERT_EQ(d.at(x, y), want) << "draw " << draw << " at " << x << "," << y;
      }
  }
}

// The same turned draw into img[padding][cut]: with and without the cover
// cut, on targets with and without a padding top byte.
void DrawCutAndUncut(Image32 (&img)[2][2], const RasterSource &src, double cx, double cy, double scale, double angle,
                     bool turn, const RasterBlend &b) {
  for (int padding = 0; padding < 2; padding++)
    for (int cut = 0; cut < 2; cut++) {
      SetRasterCoverCut(cut);
      RasterTarget t = img[padding][cut].target();
      t.padding_top = padding;
      BlitRotated(t, img[padding][cut].whole(), src, cx, cy, scale, angle, turn, b);
    }
  SetRasterCoverCut(true);
}

// Cut and uncut drew the same: every byte, or where the top byte is
// padding the colour.
void ExpectCutDrewTheSame(const Image32 (&img)[2][2], const std::string &at) {
  ASSERT_EQ(img[0][1].store, img[0][0].store) << at;
  for (size_t i = 0; i < img[1][0].store.size(); i++)
    ASSERT_EQ(img[1][1].store[i] & 0xFFFFFF, img[1][0].store[i] & 0xFFFFFF) << at;
}

// Rows cut to the part of the source that can change the target draw
// exactly what the uncut rows draw: soft white and coloured blobs off
// centre, single pixels, lines, faint haze, empty pictures, at any scale,
// angle and
// blend, on backgrounds of any value. Where the top byte is padding only
// the colour has to match.
TEST(CoverCut, SamePixelsAsUncut) {
  std::mt19937 rng(21);
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
  for (int pic = 0; pic < 200; pic++) {
    const int w = 64 + rng() % 80, h = 64 + rng() % 80;
    Image32 src(w, h);
    const int shape = pic % 5;
    const double bx = uniform(0, w), by = uniform(0, h), r = uniform(2, 60);
    const bool white = pic % 3 != 0;
    // A haze of one alpha at either side of the faintness limits.
    const uint32_t hazes[] = {1, 2, 42, 43, 85, 86, 128, 129, 255};
    const uint32_t haze = hazes[rng() % std::size(hazes)];
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint32_t a = 0;
        if (shape == 0) a = static_cast<uint32_t>(std::max(0.0, 255 * (1 - std::hypot(x - bx, y - by) / r)));
        if (shape == 1) a = (x == static_cast<int>(bx) && y == static_cast<int>(by)) ? 1 + rng() % 255 : 0;
        if (shape == 2) a = (x + y == static_cast<int>(bx) || y == h - 1) ? rng() % 256 : 0;
        if (shape == 4) a = haze;
        const uint32_t colour = white && (shape == 4 || rng() % 50) ? 0xFFFFFF : rng() & 0xFFFFFF;
        src.at(x, y) = a << 24 | colour;
      }
    // [padding][cut]
    Image32 img[2][2] = {{Image32(150, 110), Image32(150, 110)}, {Image32(150, 110), Image32(150, 110)}};
    // Black channels show a faint pixel taken for one that moves nothing.
    const uint32_t masks[] = {0xFF000000, 0xFFFF0000, 0x0000FF00, 0xFFFFFFFF};
    for (size_t i = 0; i < img[0][0].store.size(); i++)
      img[0][0].store[i] = img[0][1].store[i] = img[1][0].store[i] = img[1][1].store[i] = rng() & masks[rng() % 4];
    for (int draw = 0; draw < 8; draw++) {
      const int params[] = {1, 2, 3, 6, 255};
      const int mode = shape == 4 && rng() % 2 ? 1 : rng() % 5;
      const int param = rng() % 2 ? rng() % 256 : params[rng() % std::size(params)];
      const RasterBlend b = Blend(mode, param, draw % 4 != 0, rng() % 4 ? 0xFFFFFF : rng() & 0xFFFFFF);
      const double cx = uniform(-60, 210), cy = uniform(-60, 170), angle = uniform(-7, 7);
      const double scale = draw % 5 == 0 ? uniform(0.01, 0.3) : uniform(0.3, 4);
      const bool turn = rng() % 2;
      const int level = rng() % (kLevelMax + 1);
      const int kind = rng() % 4 ? kSrcArgb : kSrcA565;
      SetRasterVectorLevel(level);
      RasterSource s = src.source(kind);
      s.stable = true;
      DrawCutAndUncut(img, s, cx, cy, scale, angle, turn, b);
    }
    SetRasterVectorLevel(kLevelMax);
    ForgetSourceCovers();  // the next picture may take this one's place
    ASSERT_NO_FATAL_FAILURE(ExpectCutDrewTheSame(img, "picture " + std::to_string(pic)));
  }
}

// Turned by whole eighths of a turn, u, v, u + v or u - v stays put along a
// row and the cover keeps the draw to a range of rows; near them it moves
// by a unit or two across a whole row; scaled up, a draw walks hundreds of
// rows. Cut and uncut draw the same there too.
TEST(CoverCut, SamePixelsAsUncutAtEighthTurnsAndOverManyRows) {
  std::mt19937 rng(8);
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
  // A soft white disc, a thin diagonal, a single pixel, all off centre:
  // each leaves other sides of the cover empty.
  const int w = 90, h = 70;
  std::vector<Image32> pictures;
  for (int shape = 0; shape < 3; shape++) {
    Image32 &p = pictures.emplace_back(w, h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint32_t a = 0;
        if (shape == 0) a = static_cast<uint32_t>(std::max(0.0, 255 * (1 - std::hypot(x - 31, y - 44) / 20)));
        if (shape == 1) a = x - y == 25 && x > 40 && x < 70 ? 200 : 0;
        if (shape == 2) a = x == 61 && y == 17 ? 255 : 0;
        p.at(x, y) = a << 24 | 0xFFFFFF;
      }
  }
  const double scales[] = {0.45, 0.9, 2.4, 7.5};
  const RasterBlend blends[] = {Blend(1, 6, true), Blend(1, 255, true), Blend(2, 128, true)};
  // [padding][cut]
  Image32 img[2][2] = {{Image32(200, 640), Image32(200, 640)}, {Image32(200, 640), Image32(200, 640)}};
  for (int eighth = 0; eighth < 8; eighth++)
    for (double scale : scales)
      for (int draw = 0; draw < 6; draw++) {
        const double nudge = draw % 2 ? uniform(-4e-6, 4e-6) : 0;
        const double angle = eighth * M_PI / 4 + nudge, cx = uniform(-40, 240), cy = uniform(-40, 680);
        const RasterBlend &b = blends[draw % 3];
        Image32 &picture = pictures[rng() % pictures.size()];
        for (size_t i = 0; i < img[0][0].store.size(); i++)
          img[0][0].store[i] = img[0][1].store[i] = img[1][0].store[i] = img[1][1].store[i] = rng() & 0xFF7F7F7F;
        RasterSource s = picture.source(kSrcArgb);
        s.stable = true;
        DrawCutAndUncut(img, s, cx, cy, scale, angle, false, b);
        const std::string at = "eighth " + std::to_string(eighth) + " scale " + std::to_string(scale) + " draw " +
                               std::to_string(draw);
        ASSERT_NO_FATAL_FAILURE(ExpectCutDrewTheSame(img, at));
      }
}

// Draw threads run each draw band by band, clipped to the band's rows: every
// routine clipped to a band must write exactly the pixels of the whole draw
// inside that band, whatever the band boundaries. Random and hostile draws
// of every routine (rotated ones turned and cut to their cover too), drawn
// whole and in random bands, give the same image.
TEST(Bands, EveryRoutineInBandsDrawsTheWholeDraw) {
  std::mt19937 rng(17);
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
  Image32 small(19, 23), big(90, 70);
  for (Image32 *img : {&small, &big})
    for (int y = 0; y < img->height; y++)
      for (int x = 0; x < img->width; x++) {
        const double d = std::hypot(x - img->width / 2.0, y - img->height / 2.0) / (img->height / 2.0);
        const uint32_t a = d >= 1 ? 0 : rng() % 3 == 0 ? 255 : static_cast<uint32_t>(255 * (1 - d));
        img->at(x, y) = a << 24 | (rng() % 4 ? 0xFFFFFF : rng() & 0xFFFFFF);
      }
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  const double hostile[] = {nan, inf, -inf, 1e300, -1e12, 16777216.5, 2147483647.0};
  const int hostile_ints[] = {-2147483647 - 1, 2147483647, 1 << 30, -100000};
  enum { kPlain, kStretched, kRotated, kFill, kOutline, kRoutines };
  for (int draw = 0; draw < 4000; draw++) {
    const int routine = draw % kRoutines;
    Image32 &pic = rng() % 3 ? small : big;
    RasterSource src = pic.source(rng() % 4 ? kSrcArgb : kSrcXrgb);
    src.stable = true;
    const RasterBlend b = Blend(rng() % 5, rng() % 256, rng() % 2, rng() % 4 ? 0xFFFFFF : rng() & 0xFFFFFF);
    const bool wild = draw % 10 == 0;
    auto coord = [&](double lo, double hi) { return wild && rng() % 2 ? hostile[rng() % std::size(hostile)] : uniform(lo, hi); };
    auto icoord = [&](int lo, int hi) {
      return wild && rng() % 2 ? hostile_ints[rng() % std::size(hostile_ints)] : lo + static_cast<int>(rng() % (hi - lo));
    };
    const double cx = coord(-40, 160), cy = coord(-40, 130), angle = coord(-7, 7);
    const double scale = wild ? coord(0.05, 3) : (rng() % 3 ? 1.0 : uniform(0.2, 3));
    const bool turn = rng() % 2;
    const int x1 = icoord(-30, 150), y1 = icoord(-30, 120), x2 = icoord(-30, 150), y2 = icoord(-30, 120);
    const ClipRect clip = rng() % 2 ? ClipRect{0, 0, 120, 90}
                                    : ClipRect{int(rng() % 40), int(rng() % 30), 60 + int(rng() % 61), 50 + int(rng() % 41)};
    auto run = [&](RasterTarget t, const ClipRect &c) {
      switch (routine) {
        case kPlain: BlitPlain(t, c, src, x1, y1, b); break;
        case kStretched: BlitStretched(t, c, src, x1, y1, x2, y2, b); break;
        case kRotated: BlitRotated(t, c, src, cx, cy, scale, angle, turn, b); break;
        case kFill: FillRect(t, c, x1, y1, x2, y2, 0x00345678, b); break;
        case kOutline: OutlineRect(t, c, x1, y1, x2, y2, 0x00345678, b); break;
      }
    };
    Image32 whole(120, 90, 0x10203040), banded(120, 90, 0x10203040);
    RasterTarget tw = whole.target(), tb = banded.target();
    tw.padding_top = tb.padding_top = rng() % 2;
    run(tw, clip);
    for (int top = clip.top; top < clip.bottom;) {
      const int bottom = std::min<int>(clip.bottom, top + 1 + rng() % 30);
      run(tb, ClipRect{clip.left, top, clip.right, bottom});
      top = bottom;
    }
    ASSERT_EQ(whole.store, banded.store) << "draw " << draw << " routine " << routine;
  }
  ForgetSourceCovers();
}

// Large one-colour pictures are drawn rotated from a copy of their alpha:
// the same pixels as from the picture itself (a source not marked stable
// is never copied), for one-colour pictures of any colour whose undrawn
// pixels have other colours, and for pictures that turn out to have a
// second colour, at every level, blend and brightness.
TEST(AlphaCopy, SamePixelsAsThePicture) {
  std::mt19937 rng(31);
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
  for (int pic = 0; pic < 60; pic++) {
    const int w = 64 + rng() % 100, h = 64 + rng() % 100;
    Image32 src(w, h);
    const uint32_t colour = pic % 3 == 0 ? 0xFFFFFF : rng() & 0xFFFFFF;
    const double bx = uniform(0, w), by = uniform(0, h), r = uniform(10, 80);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const uint32_t a = static_cast<uint32_t>(std::max(0.0, 255 * (1 - std::hypot(x - bx, y - by) / r)));
        src.at(x, y) = a << 24 | (a ? colour : rng() & 0xFFFFFF);
      }
    // Every fifth picture has one pixel of another colour somewhere.
    if (pic % 5 == 4) src.at(rng() % w, rng() % h) = 0x80000000u | (colour ^ 0x010000);
    Image32 copy(140, 120), full(140, 120);
    for (int y = 0; y < copy.height; y++)
      for (int x = 0; x < copy.width; x++) copy.at(x, y) = full.at(x, y) = rng();
    for (int draw = 0; draw < 10; draw++) {
      const int params[] = {1, 6, 150, 255};
      const int param = rng() % 2 ? rng() % 256 : params[rng() % std::size(params)];
      const RasterBlend b = Blend(rng() % 5, param, true, rng() % 3 ? 0xFFFFFF : rng() & 0xFFFFFF);
      const double cx = uniform(-40, 180), cy = uniform(-40, 160), angle = uniform(-7, 7);
      const double scale = draw % 4 == 0 ? uniform(0.05, 0.5) : uniform(0.5, 3);
      const bool turn = rng() % 2;
      SetRasterVectorLevel(rng() % (kLevelMax + 1));
      for (bool stable : {true, false}) {
        RasterSource s = src.source(kSrcArgb);
        s.stable = stable;
        Image32 &img = stable ? copy : full;
        BlitRotated(img.target(), img.whole(), s, cx, cy, scale, angle, turn, b);
      }
    }
    SetRasterVectorLevel(kLevelMax);
    ForgetSourceCovers();  // the next picture may take this one's place
    ASSERT_EQ(copy.store, full.store) << "picture " << pic;
    ASSERT_TRUE(copy.FenceIntact());
  }
}

}  // namespace
}  // namespace ferro

namespace ferro {
namespace {

// A family of vector span loops for 32-bit targets: a level, or one build
// of the base level.
struct LoopFamily {
  std::string name;
  std::function<SpanFn(int addr, int source, int op, bool bright, bool trans)> pick;
};

// Every family this machine runs, up to the level FERRO_SIMD allows.
std::vector<LoopFamily> VectorFamilies() {
  std::vector<LoopFamily> out;
  const int cpu = RasterCpuVectorLevel();
  for (int level = kLevelBase; level <= cpu; level++)
    out.push_back({RasterLevelName(level), [level](int addr, int source, int op, bool bright, bool trans) {
                     return SelectSpan(addr, kTarget32, source, op, bright, trans, level);
                   }});
#if defined(__x86_64__)
  // The base level runs one of two builds; both are checked.
  if (cpu >= kLevelBase) {
    out.push_back({"sse2 build", [](int addr, int source, int op, bool bright, bool trans) {
                     return VectorSpanSse2(addr, kTarget32, source, op, bright, trans);
                   }});
    if (__builtin_cpu_supports("sse4.1"))
      out.push_back({"sse4.1 build", [](int addr, int source, int op, bool bright, bool trans) {
                       return VectorSpanSse41(addr, kTarget32, source, op, bright, trans);
                     }});
  }
#endif
  return out;
}

// Runs `check(family, addr, source, op, bright, trans, vec, ref)` for every
// family and every 32-bit combination a vector loop covers.
template <class Check>
void ForEveryVectorLoop(Check check) {
  for (const LoopFamily &family : VectorFamilies())
    for (int addr = 0; addr < kAddrCount; addr++)
      for (int source : {kSrcArgb, kSrcXrgb, kSrcAlpha8})
        for (int op = 0; op < kOpCount; op++)
          for (bool bright : {false, true})
            for (bool trans : {false, true}) {
              if (source == kSrcAlpha8 && addr != kAddrAffine) continue;
              const SpanFn vec = family.pick(addr, source, op, bright, trans);
              const SpanFn ref = ScalarSpan(addr, kTarget32, source, op, bright, trans);
              ASSERT_NE(vec, nullptr) << family.name;
              ASSERT_NE(vec, ref) << family.name << ": no vector loop for a 32-bit combination";
              check(family, addr, source, op, bright, trans, vec, ref);
              if (::testing::Test::HasFatalFailure()) return;
            }
}

// Random pixels: alpha 0 and 255 often, colour-key hits (black), any alpha
// otherwise.
void RandomPixels(std::mt19937 &rng, uint32_t *p, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const uint32_t pick = rng() % 8;
    const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : rng() & 0xFF;
    p[i] = (a << 24) | (pick == 2 ? 0x000000 : rng() & 0xFFFFFF);
  }
}

PixelSetup RandomSetup(std::mt19937 &rng) {
  PixelSetup ps;
  ps.tables = &Tables();
  const int params[] = {1, 2, 127, 128, 254, 255};
  ps.param = rng() % 3 == 0 ? params[rng() % std::size(params)] : 1 + rng() % 254;
  const int brights[] = {0, 1, 255};
  auto bright = [&] { return rng() % 4 == 0 ? brights[rng() % 3] : static_cast<int>(rng() & 0xFF); };
  ps.bright_r = bright(), ps.bright_g = bright(), ps.bright_b = bright();
  ps.key = 0;
  ps.solid = rng() % 2 ? 0xFFFFFF : rng() & 0xFFFFFF;  // the colour of alpha copies
  // Alpha copies under the transparent flag leave pixels up to this alpha.
  const int faints[] = {0, 1, 42, 254, 255};
  ps.faint = rng() % 2 ? 0 : rng() % 2 ? faints[rng() % std::size(faints)] : static_cast<int>(rng() % 256);
  return ps;
}

// Every vector loop against the scalar reference on random spans: random
// pixels, parameters, brightness and source walks.
TEST(VectorLoops, EqualScalarOnRandomSpans) {
  if (VectorFamilies().empty()) GTEST_SKIP() << "no vector level on this CPU";
  std::mt19937 rng(5);
  const int sw = 40, sh = 40;
  std::vector<uint32_t> src(sw * sh);
  std::vector<int32_t> cols(64);
  int compared = 0;
  ForEveryVectorLoop([&](const LoopFamily &family, int addr, int source, int op, bool bright, bool trans, SpanFn vec,
                         SpanFn ref) {
    for (int round = 0; round < 40; round++) {
      RandomPixels(rng, src.data(), src.size());
      const PixelSetup ps = RandomSetup(rng);
      const int count = rng() % 50;
      Span span;
      span.count = count;
      const uint8_t *base = reinterpret_cast<const uint8_t *>(src.data());
      if (addr == kAddrLinear) {
        span.src_step = rng() % 2 ? 1 : -1;
        const int row = rng() % sh;
        const int x0 = span.src_step > 0 ? 0 : sw - 1;
        span.src = base + (row * sw + x0) * 4;
        if (count > sw) span.count = sw;
      } else if (addr == kAddrColumns) {
        for (auto &c : cols) c = rng() % sw;
        span.columns = cols.data();
        span.src = base + (rng() % sh) * sw * 4;
      } else {
        const int64_t u0 = rng() % (sw << 18), v0 = rng() % (sh << 18);
        const int64_t u1 = rng() % (sw << 18), v1 = rng() % (sh << 18);
        span.src = base;
        // An alpha copy has one byte a pixel; the buffer has bytes to spare after it.
        span.src_pitch = source == kSrcAlpha8 ? sw : sw * 4;
        span.u = static_cast<uint32_t>(u0);
        span.v = static_cast<uint32_t>(v0);
        span.du = static_cast<uint32_t>(count > 1 ? (u1 - u0) / (count - 1) : 0);
        span.dv = static_cast<uint32_t>(count > 1 ? (v1 - v0) / (count - 1) : 0);
      }
      std::vector<uint32_t> a(64), b;
      for (auto &p : a) p = rng();
      b = a;
      span.dst = reinterpret_cast<uint8_t *>(a.data());
      ref(&span, 1, ps);
      span.dst = reinterpret_cast<uint8_t *>(b.data());
      vec(&span, 1, ps);
      ASSERT_EQ(a, b) << family.name << " addr " << addr << " source " << source << " op " << op << " bright "
                      << bright << " trans " << trans << " param " << ps.param << " count " << count;
      compared++;
    }
  });
  EXPECT_GT(compared, 0);
}

// Pixels between two pages nothing may touch: a loop that reads or writes
// past either end of its data stops the test with a fault.
class GuardedPixels {
 public:
  // Room for at least `pixels`, rounded up to whole pages.
  explicit GuardedPixels(size_t pixels) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    body_ = (pixels * 4 + page_ - 1) / page_ * page_;
    void *p = mmap(nullptr, body_ + 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t *>(p);
    if (base_) {
      mprotect(base_, page_, PROT_NONE);
      mprotect(base_ + page_ + body_, page_, PROT_NONE);
    }
  }
  ~GuardedPixels() {
    if (base_) munmap(base_, body_ + 2 * page_);
  }
  GuardedPixels(const GuardedPixels &) = delete;
  GuardedPixels &operator=(const GuardedPixels &) = delete;
  bool ok() const { return base_ != nullptr; }
  size_t pixels() const { return body_ / 4; }
  uint32_t *front() { return reinterpret_cast<uint32_t *>(base_ + page_); }  // the first pixel
  uint32_t *rear() { return front() + pixels(); }                            // one past the last

 private:
  size_t page_ = 0, body_ = 0;
  uint8_t *base_ = nullptr;
};

// Spans flush against memory nothing may touch, with every length a row
// end can leave: the source block fills whole pages (mirrored rows end at
// its front, others at its back, steep rotated walks run off its last row),
// the column table and the target row end at a guard page. Lanes past the
// row's end must neither read nor write, and the pixels must equal scalar.
TEST(VectorLoops, SpansAtTheEdgeOfMemoryEqualScalar) {
  if (VectorFamilies().empty()) GTEST_SKIP() << "no vector level on this CPU";
  const int sw = 32;
  GuardedPixels block(sw * 32), table(64), target(64);
  ASSERT_TRUE(block.ok() && table.ok() && target.ok());
  const int sh = static_cast<int>(block.pixels()) / sw;
  std::mt19937 rng(17);
  ForEveryVectorLoop([&](const LoopFamily &family, int addr, int source, int op, bool bright, bool trans, SpanFn vec,
                         SpanFn ref) {
    for (int round = 0; round < 60; round++) {
      RandomPixels(rng, block.front(), block.pixels());
      const PixelSetup ps = RandomSetup(rng);
      const int count = round < sw ? round + 1 : 1 + static_cast<int>(rng() % sw);
      Span span;
      span.count = count;
      const uint8_t *base = reinterpret_cast<const uint8_t *>(block.front());
      if (addr == kAddrLinear) {
        span.src_step = rng() % 2 ? 1 : -1;
        span.src = span.src_step > 0 ? reinterpret_cast<const uint8_t *>(block.rear() - count) : base + (count - 1) * 4;
      } else if (addr == kAddrColumns) {
        int32_t *cols = reinterpret_cast<int32_t *>(table.rear()) - count;
        for (int i = 0; i < count; i++) cols[i] = rng() % 4 ? static_cast<int32_t>(rng() % sw) : (rng() % 2 ? 0 : sw - 1);
        span.columns = cols;
        span.src = reinterpret_cast<const uint8_t *>(block.rear() - sw);
      } else {
        // Ends on the block's edges, walking out of it past the end.
        const int64_t umax = (int64_t{sw} << 18) - 1, vmax = (int64_t{sh} << 18) - 1;
        auto end = [&](int64_t max) {
          const int pick = rng() % 3;
          return pick == 0 ? 0 : pick == 1 ? max : static_cast<int64_t>(rng() % (max + 1));
        };
        int64_t u0 = end(umax), v0 = end(vmax), u1 = end(umax), v1 = end(vmax);
        if (round % 4 == 0) v0 = std::max<int64_t>(0, vmax - int64_t{count - 1} * (int64_t{1} << 18)), v1 = vmax;
        // An alpha copy ends 3 bytes before the guard page, as much as its
        // span loops may read past its last pixel.
        span.src = source == kSrcAlpha8 ? reinterpret_cast<const uint8_t *>(block.rear()) - (sw * sh + 3) : base;
        span.src_pitch = source == kSrcAlpha8 ? sw : sw * 4;
        span.u = static_cast<uint32_t>(u0);
        span.v = static_cast<uint32_t>(v0);
        span.du = static_cast<uint32_t>(count > 1 ? (u1 - u0) / (count - 1) : 0);
        span.dv = static_cast<uint32_t>(count > 1 ? (v1 - v0) / (count - 1) : 0);
      }
      uint32_t *d = target.rear() - count;
      for (int i = 0; i < count; i++) d[i] = static_cast<uint32_t>(rng());
      std::vector<uint32_t> want(d, d + count);
      span.dst = reinterpret_cast<uint8_t *>(want.data());
      ref(&span, 1, ps);
      span.dst = reinterpret_cast<uint8_t *>(d);
      vec(&span, 1, ps);
      ASSERT_EQ(std::vector<uint32_t>(d, d + count), want)
          << family.name << " addr " << addr << " source " << source << " op " << op << " bright " << bright
          << " trans " << trans << " count " << count;
    }
  });
}

// Whole draws at every level (and with both builds of the x86-64 base
// level) against scalar: every blend mode, every source kind, both target
// kinds, fills and outlines, on and off the edges.
TEST(VectorLoops, WholeDrawsEqualScalar) {
  const int cpu = RasterCpuVectorLevel();
  if (cpu == kLevelScalar) GTEST_SKIP() << "no vector level on this CPU";
  std::mt19937 rng(9);
  Image32 blob(37, 29);
  for (int y = 0; y < 29; y++)
    for (int x = 0; x < 37; x++) blob.at(x, y) = (rng() & 0xFF) << 24 | (rng() & 0xFFFFFF);
  std::vector<uint32_t> palette(256);
  for (auto &c : palette) c = rng() & 0xFFFFFF;
  const int kinds[] = {kSrcArgb, kSrcXrgb, kSrcA565, kSrc565, kSrcPal8};
  struct Setting {
    int level;
    bool sse41;
  };
  std::vector<Setting> settings;
  for (int level = kLevelBase; level <= cpu; level++) settings.push_back({level, true});
#if defined(__x86_64__)
  settings.push_back({kLevelBase, false});
#endif
  for (const Setting &setting : settings) {
    const int level = setting.level;
#if defined(__x86_64__)
    SetRasterBaseSse41(setting.sse41);
#endif
    Image32 a(120, 90), b(120, 90);
    std::mt19937 draws(level);
    for (int i = 0; i < 400; i++) {
      const RasterBlend bl =
          Blend(draws() % 5, draws() % 256, draws() % 2, draws() % 2 ? 0xFFFFFF : draws() & 0xFFFFFF);
      const double cx = draws() % 160 - 20.0, cy = draws() % 130 - 20.0, sc = 0.3 + (draws() % 100) / 30.0,
                   an = (draws() % 1000) / 100.0;
      const bool turn = draws() % 2;
      const int x1 = draws() % 160 - 20, y1 = draws() % 130 - 20, x2 = draws() % 160 - 20, y2 = draws() % 130 - 20;
      const int kind = kinds[draws() % std::size(kinds)];
      const bool target16 = draws() % 4 == 0;
      const uint32_t colour = draws();
      for (Image32 *img : {&a, &b}) {
        SetRasterVectorLevel(img == &a ? kLevelScalar : level);
        RasterTarget t = img->target();
        if (target16) t.kind = kTarget16;
        RasterSource s = blob.source(kind);
        s.palette = palette.data();
        s.key = kind == kSrc565 || kind == kSrcPal8 ? 0 : blob.at(3, 3) & 0xFFFFFF;
        BlitRotated(t, img->whole(), s, cx, cy, sc, an, turn, bl);
        BlitStretched(t, img->whole(), s, x1, y1, x2, y2, bl);
        BlitPlain(t, img->whole(), s, x1, y1, bl);
        FillRect(t, img->whole(), x1, y1, x2, y2, colour, bl);
        OutlineRect(t, img->whole(), x2, y2, x1, y1, colour, bl);
      }
    }
    SetRasterVectorLevel(kLevelMax);
    EXPECT_EQ(a.store, b.store) << RasterLevelName(level) << (setting.sse41 ? "" : " (SSE2 build)");
  }
#if defined(__x86_64__)
  SetRasterBaseSse41(true);
#endif
}

// FERRO_SIMD names: the level each name gives on this architecture, others
// refused.
// Rows 2^15 bytes apart or more: turned draws take the reference loop,
// since the vector loops' row offset needs a shorter pitch.
TEST(VectorLoops, TurnedDrawsFromWidePitchesEqualScalar) {
  if (RasterCpuVectorLevel() == kLevelScalar) GTEST_SKIP() << "no vector level on this CPU";
  Image32 sheet(8200, 24);
  std::mt19937 rng(5);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 24; x++) sheet.at(x, y) = rng();
  RasterSource s = sheet.source(kSrcArgb);
  s.width = 24;
  ASSERT_GE(s.pitch, 32768);
  for (int level = kLevelBase; level <= RasterCpuVectorLevel(); level++) {
    Image32 a(64, 64), b(64, 64);
    for (Image32 *img : {&a, &b}) {
      SetRasterVectorLevel(img == &a ? kLevelScalar : level);
      for (int i = 0; i < 12; i++)
        BlitRotated(img->target(), img->whole(), s, 32 + i % 3, 30 + i % 5, 0.7 + i * 0.2, i * 0.5, false,
                    Blend(i % 2, 128 + i, i % 3 != 0));
    }
    EXPECT_EQ(a.store, b.store) << RasterLevelName(level);
  }
  SetRasterVectorLevel(kLevelMax);
}

// Mapped draws from slivers to sheets billions of pixels long: the steps
// and offsets span the whole range the walks take, and every level's rows
// must still be the reference's.
TEST(VectorLoops, ExtremeMapsEqualScalar) {
  if (RasterCpuVectorLevel() == kLevelScalar) GTEST_SKIP() << "no vector level on this CPU";
  std::mt19937 rng(12);
  Image32 blob(23, 17);
  for (uint32_t &px : blob.store) px = rng() | 0x01000000;
  const int shifts[] = {12, 16, 18, 20, 24, 30, 36, 44, 50, 56};
  // Threads a few millionths of a pixel wide and the target's height long:
  // along a row the source position leaps nearly the longest step allowed,
  // which over the tall target's rows leaves the range the vector walks
  // carry exactly.
  const int64_t slivers[][2][2] = {
      {{2, 0}, {0, 1500 << 18}}, {{-3, 1}, {5, -(1500 << 18)}}, {{0, 1500 << 18}, {2, 0}}};
  // A tall target too: over a thousand rows, a walk's values grow past
  // what the vector walks carry exactly, and they must walk row by row.
  const int sizes[][2] = {{80, 60}, {24, 1500}};
  for (int level = kLevelBase; level <= RasterCpuVectorLevel(); level++) {
    for (const auto &size : sizes) {
      Image32 a(size[0], size[1]), b(size[0], size[1]);
      std::mt19937 draws(level);
      for (int i = 0; i < 3000; i++) {
        // One corner near the target, the edges from it of any length.
        int64_t corners[4][2];
        corners[0][0] = (int64_t{static_cast<int>(draws() % (size[0] + 20)) - 10} << 18) + draws() % 262144;
        corners[0][1] = (int64_t{static_cast<int>(draws() % (size[1] + 20)) - 10} << 18) + draws() % 262144;
        int64_t edge[2][2];
        for (auto &e : edge)
          for (int64_t &c : e) {
            const int64_t length = int64_t{1} << shifts[draws() % std::size(shifts)];
            c = (draws() % 2 ? length : -length) + static_cast<int64_t>(draws() % 4096) - 2048;
          }
        if (draws() % 4 == 0) {
          std::memcpy(edge, slivers[draws() % std::size(slivers)], sizeof edge);
          // On a pixel corner, so that the thread passes through samples.
          corners[0][0] &= ~int64_t{262143};
          corners[0][1] &= ~int64_t{262143};
        }
        corners[1][0] = corners[0][0] + edge[0][0], corners[1][1] = corners[0][1] + edge[0][1];
        corners[3][0] = corners[0][0] + edge[1][0], corners[3][1] = corners[0][1] + edge[1][1];
        corners[2][0] = corners[1][0] + edge[1][0], corners[2][1] = corners[1][1] + edge[1][1];
        const RasterBlend bl = Blend(draws() % 5, draws() % 256, draws() % 2);
        for (Image32 *img : {&a, &b}) {
          SetRasterVectorLevel(img == &a ? kLevelScalar : level);
          BlitQuad(img->target(), img->whole(), blob.source(kSrcArgb), corners, bl);
        }
      }
      EXPECT_EQ(a.store, b.store) << RasterLevelName(level);
      EXPECT_TRUE(a.FenceIntact() && b.FenceIntact());
    }
  }
  SetRasterVectorLevel(kLevelMax);
}

TEST(VectorLevels, NamesRoundTripOnThisArchitecture) {
#if defined(__x86_64__)
  const char *own[] = {"scalar", "sse2", "avx2", "avx512"};
  const char *foreign[] = {"neon"};
#elif defined(__aarch64__)
  const char *own[] = {"scalar", "neon"};
  const char *foreign[] = {"sse2", "avx2", "avx512"};
#else
  const char *own[] = {"scalar"};
  const char *foreign[] = {"sse2", "neon"};
#endif
  for (int level = 0; level < static_cast<int>(std::size(own)); level++) {
    EXPECT_EQ(RasterLevelFromName(own[level]), level) << own[level];
    EXPECT_STREQ(RasterLevelName(level), own[level]);
  }
  for (const char *name : foreign) EXPECT_EQ(RasterLevelFromName(name), -1) << name;
  for (const char *name : {"", "SSE2", "avx", "avx2 ", "scalar2"}) EXPECT_EQ(RasterLevelFromName(name), -1) << name;
  EXPECT_EQ(RasterLevelFromName(nullptr), -1);
}

// The loop chosen for a combination depends on the level asked for, the
// level set for the renderer and (x86-64) which build of the base level is
// allowed, however the calls before it asked. Each answer is first taken
// with every call unlike the one before, then again with consecutive calls
// that differ only in the level or the build.
TEST(VectorLevels, ChoiceFollowsEveryCallsOwnLevel) {
  struct Ask {
    int addr, target, source, op;
    bool bright, trans;
    int level;  // -1: the level set with SetRasterVectorLevel, `cap`
    int cap;
    bool sse41;
  };
  auto choose = [](const Ask &a) {
    SetRasterVectorLevel(a.cap);
#if defined(__x86_64__)
    SetRasterBaseSse41(a.sse41);
#endif
    return SelectSpan(a.addr, a.target, a.source, a.op, a.bright, a.trans, a.level);
  };
  std::vector<Ask> asks;
  for (int level = -1; level <= kLevelMax; level++)
    for (int cap = 0; cap <= (level < 0 ? kLevelMax : 0); cap++)
      for (bool sse41 : {true, false})
        for (int addr = 0; addr < kAddrCount; addr++)
          for (int target = 0; target < kTargetCount; target++)
            for (int source : {kSrcArgb, kSrcXrgb, kSrcAlpha8})
              for (int op = 0; op < kOpCount; op++)
                for (bool bright : {false, true})
                  for (bool trans : {false, true})
                    asks.push_back({addr, target, source, op, bright, trans, level, cap, sse41});
  // Level by level: no two calls in a row ask for the same combination.
  std::vector<SpanFn> first;
  for (const Ask &a : asks) first.push_back(choose(a));
  // Combination by combination, changing only the level, then only the
  // build.
  auto combination = [](const Ask &a) { return std::tie(a.addr, a.target, a.source, a.op, a.bright, a.trans); };
  auto same_build = [&](size_t x, size_t y) {
    return std::tuple_cat(combination(asks[x]), std::tie(asks[x].sse41)) <
           std::tuple_cat(combination(asks[y]), std::tie(asks[y].sse41));
  };
  auto same_level = [&](size_t x, size_t y) {
    return std::tuple_cat(combination(asks[x]), std::tie(asks[x].level, asks[x].cap)) <
           std::tuple_cat(combination(asks[y]), std::tie(asks[y].level, asks[y].cap));
  };
  for (int pass = 0; pass < 2; pass++) {
    std::vector<size_t> order(asks.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    if (pass == 0) std::stable_sort(order.begin(), order.end(), same_build);
    else std::stable_sort(order.begin(), order.end(), same_level);
    for (size_t i : order) {
      const Ask &a = asks[i];
      ASSERT_EQ(choose(a), first[i]) << "level " << a.level << " cap " << a.cap << " sse41 " << a.sse41
                                     << " addr " << a.addr << " source " << a.source << " op " << a.op;
    }
  }
  // Asking for the scalar level always gives the reference loop.
  for (size_t i = 0; i < asks.size(); i++) {
    const Ask &a = asks[i];
    if (a.level == kLevelScalar || (a.level < 0 && a.cap == kLevelScalar)) {
      ASSERT_EQ(first[i], ScalarSpan(a.addr, a.target, a.source, a.op, a.bright, a.trans));
    }
  }
  // The loops that walk a draw's rows follow the level the same way.
  SetRasterVectorLevel(kLevelMax);
  const AffineRowsFn scalar_rows = ScalarAffineRows(kTarget32, kSrcArgb, kOpCopy, false, true);
  for (int round = 0; round < 2; round++)
    for (int level : {int{kLevelScalar}, RasterCpuVectorLevel()}) {
      const AffineRowsFn fn = SelectAffineRows(kTarget32, kSrcArgb, kOpCopy, false, true, level);
      if (level == kLevelScalar) ASSERT_EQ(fn, scalar_rows);
      else ASSERT_NE(fn, scalar_rows);
    }
  // Numbers out of range have no loop, even right after a choice whose
  // numbers they match in the low byte.
  ASSERT_NE(SelectSpan(kAddrAffine, kTarget32, kSrcArgb, kOpCopy, false, true), nullptr);
  EXPECT_EQ(SelectSpan(kAddrAffine, kTarget32, kSrcArgb, kOpCopy + 256, false, true), nullptr);
  EXPECT_EQ(SelectSpan(kAddrAffine + 256, kTarget32, kSrcArgb, kOpCopy, false, true), nullptr);
  ASSERT_NE(SelectAffineRows(kTarget32, kSrcArgb, kOpCopy, false, true), nullptr);
  EXPECT_EQ(SelectAffineRows(kTarget32, kSrcArgb + 256, kOpCopy, false, true), nullptr);
#if defined(__x86_64__)
  SetRasterBaseSse41(true);
#endif
}

// The level the processor has, found apart from the renderer.
int ProcessorLevel() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
    return kLevelAvx512;
  return __builtin_cpu_supports("avx2") ? kLevelAvx2 : kLevelBase;
#elif defined(__aarch64__)
  return kLevelBase;
#else
  return kLevelScalar;
#endif
}

// FERRO_SIMD lowers the level; an unknown name leaves the processor's
// (tests/CMakeLists.txt runs this with several values).
TEST(VectorLevels, EnvironmentCapsTheLevel) {
  const char *asked = std::getenv("FERRO_SIMD");
  if (!asked) GTEST_SKIP() << "FERRO_SIMD is not set";
  const int cap = RasterLevelFromName(asked);
  EXPECT_EQ(RasterCpuVectorLevel(), cap < 0 ? ProcessorLevel() : std::min(cap, ProcessorLevel())) << asked;
}

}  // namespace
}  // namespace ferro
