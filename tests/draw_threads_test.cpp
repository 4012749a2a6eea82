// Drawing on several threads: whatever reads or changes pixels sees exactly
// what one thread gives, and the thread count's settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ferro.h"
#include "graphics/draw_queue.h"
#include "graphics/graph.h"
#include "graphics/graph_color.h"
#include "graphics/memimg.h"
#include "graphics/raster.h"
#include "graphics/screen.h"
#include "platform/headless.h"

using namespace ferro;

namespace {

constexpr int kW = 640, kH = 480;

// A 32-bit picture with alpha, pixel values from `seed`.
int MakeGraph(int w, int h, uint32_t seed) {
  GraphImage image;
  ColorData argb;
  ColorDataArgb32(&argb);
  if (GraphImageAlloc(&image, argb, w, h) != 0) return -1;
  std::mt19937 rng(seed);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const double d = std::hypot(x - w / 2.0, y - h / 2.0) / (h / 2.0);
      const uint32_t a = d >= 1 ? 0 : static_cast<uint32_t>(255 * (1 - d));
      static_cast<uint32_t *>(image.GraphData)[y * image.Pitch / 4 + x] = a << 24 | (rng() & 0xFFFFFF);
    }
  const int handle = CreateGraphFromGraphImage(&image, nullptr, 1);
  GraphImageRelease(&image);
  return handle;
}

// Enough draws of `graph` over the whole screen that the draw threads are
// still busy with them when the next call comes.
void ManyDraws(int graph, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int i = 0; i < 400; i++) {
    SetBlendMode(i % 3 == 0 ? 2 : 1, 40 + static_cast<int>(rng() % 200));
    DrawGraphRotatedF(static_cast<float>(rng() % kW), static_cast<float>(rng() % kH), 0.5 + (rng() % 100) / 40.0,
                      (rng() % 628) / 100.0, graph, 1, i % 2);
    if (i % 50 == 0) DrawGraphStretched(rng() % kW, rng() % kH, rng() % kW, rng() % kH, graph, 1);
    if (i % 70 == 0) DrawRectangle(rng() % kW, rng() % kH, rng() % kW, rng() % kH, MakeColor(i, 255 - i, 7), i % 2);
  }
  SetBlendMode(0, 0);
}

std::vector<uint32_t> FileBytes(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  return std::vector<uint32_t>(bytes.begin(), bytes.end());
}

// Flips, and what the window was shown: one frame a flip.
std::vector<uint32_t> Presented() {
  const uint64_t before = headless::LastFrame().serial;
  FlipScreen();
  EXPECT_EQ(headless::LastFrame().serial, before + 1);
  return headless::LastFrame().pixels;
}

// The front screen's pixels, which a flip copies from the back screen.
std::vector<uint32_t> FrontScreen() {
  SetDrawTarget(FERRO_SCREEN_FRONT);
  EXPECT_EQ(SaveDrawScreenPng("draw_threads_front.png"), 0);
  SetDrawTarget(FERRO_SCREEN_BACK);
  return FileBytes("draw_threads_front.png");
}

std::vector<uint32_t> Joined(std::vector<uint32_t> a, const std::vector<uint32_t> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint32_t> GraphPixels(int handle) {
  std::vector<uint32_t> out;
  GraphView v;
  if (!GraphViewOf(handle, &v)) return out;
  for (int y = 0; y < v.height; y++)
    for (int x = 0; x < v.width; x++) {
      uint32_t px;
      memcpy(&px, MemImgRow(v.image, v.y + y) + (v.x + x) * 4, 4);
      out.push_back(px);
    }
  return out;
}

// Each case draws, does what reads or changes pixels, and returns what it
// sees.
struct Case {
  const char *name;
  std::function<std::vector<uint32_t>(int graph)> run;
};

const Case kCases[] = {
    {"flip", [](int g) {
       ManyDraws(g, 1);
       return Presented();
     }},
    {"save", [](int g) {
       ManyDraws(g, 2);
       EXPECT_EQ(SaveDrawScreenPng("draw_threads.png"), 0);
       return FileBytes("draw_threads.png");
     }},
    {"capture into a graph being drawn", [](int g) {
       ManyDraws(g, 3);
       const int shot = MakeGraph(kW, kH, 9);
       ManyDraws(shot, 4);
       EXPECT_EQ(CaptureScreenToGraph(0, 0, kW, kH, shot, 0), 0);
       std::vector<uint32_t> seen = GraphPixels(shot);
       const std::vector<uint32_t> frame = Presented();
       ReleaseGraph(shot, 0);
       seen.insert(seen.end(), frame.begin(), frame.end());
       return seen;
     }},
    {"draw target changes to a graph being drawn", [](int g) {
       const int canvas = CreateDrawableGraph(200, 150, 0);
       ManyDraws(canvas, 5);
       SetDrawTarget(canvas);
       DrawRectangle(10, 10, 190, 140, MakeColor(200, 30, 90), 1);
       DrawGraphAt(0, 0, g, 1);
       SetDrawTarget(FERRO_SCREEN_BACK);
       ManyDraws(canvas, 6);
       std::vector<uint32_t> seen = Presented();
       ReleaseGraph(canvas, 0);
       return seen;
     }},
    {"release of a graph being drawn", [](int g) {
       ManyDraws(g, 7);
       for (uint32_t seed = 10; seed < 14; seed++) {
         // Same size: the next picture's pixels land where this one's were.
         const int temp = MakeGraph(96, 96, seed);
         ManyDraws(temp, seed);
         ReleaseGraph(temp, 0);
       }
       return Presented();
     }},
    {"text through the glyph cache", [](int g) {
       // A font so large that its cache holds fewer cells than the kana
       // drawn: cells that recorded text still draws are reused.
       const int font = CreateFontToHandle("HGPｺﾞｼｯｸE", 250, -1, -1, -1, -1, 0, -1, -1);
       for (int i = 0; i < 60; i++) {
         std::string text;
         for (int c = 0; c < 4; c++) {
           const int k = (i * 4 + c) % 169;  // hiragana 829F-82F1, katakana 8340-8396 (no 837F)
           const int code = k < 83 ? 0x829F + k : 0x8340 + (k - 83) + (k - 83 >= 0x3F ? 1 : 0);
           text += static_cast<char>(code >> 8);
           text += static_cast<char>(code & 0xFF);
         }
         DrawTextFormatWithFont(-(i % 3) * 250, (i * 37) % 400 - 100, MakeColor(i * 50, i * 90, i * 130), font,
                                "%s", text.c_str());
         DrawGraphRotatedF(static_cast<float>(i * 23 % kW), static_cast<float>(i * 17 % kH), 1.0, i, g, 1, 0);
       }
       DeleteFontToHandle(font);
       return Presented();
     }},
    {"erase", [](int g) {
       ManyDraws(g, 30);
       EraseDrawScreen();
       ManyDraws(g, 31);
       return Presented();
     }},
    {"erase in a colour, twice, and flip", [](int g) {
       SetScreenBackgroundRgb(0x3060A0);
       ManyDraws(g, 32);
       EraseDrawScreen();
       std::vector<uint32_t> seen = Presented();
       EraseDrawScreen();
       ManyDraws(g, 33);
       SetScreenBackgroundRgb(0);
       return Joined(seen, Presented());
     }},
    {"front screen after flips", [](int g) {
       // A front screen unlike the frames: a row the flip leaves out shows.
       SetDrawTarget(FERRO_SCREEN_FRONT);
       EraseDrawScreen();
       SetDrawTarget(FERRO_SCREEN_BACK);
       ManyDraws(g, 34);
       FlipScreen();
       ManyDraws(g, 35);
       const std::vector<uint32_t> shown = Presented();
       return Joined(FrontScreen(), shown);
     }},
    {"16-bit screen", [](int g) {
       EXPECT_EQ(SetScreenMode(kW, kH, 16, 60), 0);
       SetDrawTarget(FERRO_SCREEN_BACK);
       EraseDrawScreen();
       ManyDraws(g, 36);
       std::vector<uint32_t> seen = Presented();
       EraseDrawScreen();
       ManyDraws(g, 37);
       seen = Joined(Joined(seen, Presented()), FrontScreen());
       EXPECT_EQ(SetScreenMode(kW, kH, 32, 60), 0);
       SetDrawTarget(FERRO_SCREEN_BACK);
       return seen;
     }},
    {"screen mode change", [](int g) {
       ManyDraws(g, 40);
       EXPECT_EQ(SetScreenMode(kW, kH, 32, 60), 0);
       SetDrawTarget(FERRO_SCREEN_BACK);
       ManyDraws(g, 41);
       return Presented();
     }},
    {"draws from other threads", [](int g) {
       for (uint32_t seed = 50; seed < 53; seed++) std::thread([&] { ManyDraws(g, seed); }).join();
       return Presented();
     }},
};

class DrawThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    ASSERT_EQ(SetScreenMode(kW, kH, 32, 60), 0);
    ChangeWindowMode(1);
    SetLogOutputFlag(0);
    SetWindowTitle(("draw_threads_test-" + std::to_string(getpid())).c_str());
    ASSERT_EQ(InitLibrary(), 0);
    SetDrawTarget(FERRO_SCREEN_BACK);
  }
  void TearDown() override {
    EndLibrary();
    SetDrawThreads(0);
  }
};

TEST_F(DrawThreads, WhatReadsOrChangesPixelsSeesWhatOneThreadDraws) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // One thread; two and three as they run; three holding every draw
    // until the next flush, which shows any flush left out whatever the
    // timing.
    std::vector<uint32_t> seen[4];
    const int counts[4] = {1, 2, 3, 3};
    for (int i = 0; i < 4; i++) {
      SetDrawQueueHoldUntilFlush(i == 3);
      ASSERT_EQ(SetDrawThreads(counts[i]), 0);
      ASSERT_EQ(DrawThreadsRunning(), counts[i]);
      SetDrawTarget(FERRO_SCREEN_BACK);
      EraseDrawScreen();
      const int g = MakeGraph(96, 96, 77);
      seen[i] = c.run(g);
      ReleaseGraph(g, 0);
    }
    SetDrawQueueHoldUntilFlush(false);
    ASSERT_FALSE(seen[0].empty());
    for (int i = 1; i < 4; i++) EXPECT_TRUE(seen[0] == seen[i]) << counts[i] << " threads";
  }
}

// Pending draws at the end of the library are drawn or dropped, never
// written into freed screens; the threads stop and start with it.
TEST_F(DrawThreads, EndLibraryWithDrawsPending) {
  ASSERT_EQ(SetDrawThreads(3), 0);
  const int g = MakeGraph(96, 96, 1);
  ManyDraws(g, 2);
  EXPECT_EQ(EndLibrary(), 0);
  EXPECT_EQ(DrawThreadsRunning(), 1);
  ASSERT_EQ(InitLibrary(), 0);
  EXPECT_EQ(DrawThreadsRunning(), 3);
}

// A recorded draw is run in every band its pixels reach: draws of every
// routine around the band boundaries of a picture, rotated ones at any
// angle, scale and turn, recorded and run at a flush, give the pixels of
// the same draws run at once.
TEST_F(DrawThreads, RecordedDrawsReachEveryBandTheyDrawIn) {
  ASSERT_EQ(SetDrawThreads(8), 0);
  SetDrawQueueAnyTarget(true);
  SetDrawQueueHoldUntilFlush(true);
  std::mt19937 rng(5);
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
  const int sw = 37, sh = 23, tw = 160, th = 240;
  std::vector<uint32_t> picture(sw * sh);
  for (uint32_t &p : picture) p = (rng() % 4 ? 0xFF000000u : 0x80000000u) | (rng() & 0xFFFFFF);
  RasterSource src;
  src.pixels = reinterpret_cast<const uint8_t *>(picture.data());
  src.pitch = sw * 4;
  src.width = sw;
  src.height = sh;
  src.kind = kSrcArgb;
  src.stable = true;
  std::vector<uint32_t> recorded(tw * th, 0x10203040), direct = recorded;
  auto target = [&](std::vector<uint32_t> &pixels) {
    RasterTarget t;
    t.pixels = reinterpret_cast<uint8_t *>(pixels.data());
    t.pitch = tw * 4;
    t.width = tw;
    t.height = th;
    t.kind = kTarget32;
    return t;
  };
  const RasterTarget queued = target(recorded), now = target(direct);
  const ClipRect clip{0, 0, tw, th};
  for (int i = 0; i < 3000; i++) {
    RasterBlend blend;
    blend.mode = 1 + i % 2;
    blend.param = 40 + static_cast<int>(rng() % 200);
    blend.transparent = true;
    const double cx = uniform(-20, tw + 20), cy = uniform(-20, th + 20);
    const double scale = i % 3 ? uniform(0.2, 1.5) : uniform(1.5, 5), angle = uniform(-7, 7);
    const bool turn = rng() % 2;
    const int x1 = static_cast<int>(cx), y1 = static_cast<int>(cy), x2 = x1 + static_cast<int>(rng() % 90) - 30,
              y2 = y1 + static_cast<int>(rng() % 90) - 30;
    switch (i % 5) {
      case 0:
      case 1:
        QueueBlitRotated(queued, clip, src, cx, cy, scale, angle, turn, blend);
        BlitRotated(now, clip, src, cx, cy, scale, angle, turn, blend);
        break;
      case 2:
        QueueBlitPlain(queued, clip, src, x1, y1, blend);
        BlitPlain(now, clip, src, x1, y1, blend);
        break;
      case 3:
        QueueBlitStretched(queued, clip, src, x1, y1, x2, y2, blend);
        BlitStretched(now, clip, src, x1, y1, x2, y2, blend);
        break;
      case 4: {
        const uint32_t colour = rng() & 0xFFFFFF;
        QueueFillRect(queued, clip, x1, y1, x2, y2, colour, blend);
        FillRect(now, clip, x1, y1, x2, y2, colour, blend);
        QueueOutlineRect(queued, clip, x2, y2, x1, y1, 0xFF8000, blend);
        OutlineRect(now, clip, x2, y2, x1, y1, 0xFF8000, blend);
        break;
      }
    }
  }
  DrawQueueFlush();
  SetDrawQueueAnyTarget(false);
  SetDrawQueueHoldUntilFlush(false);
  ForgetSourceCovers();
  EXPECT_TRUE(recorded == direct);
}

TEST(DrawThreadSettings, CallAndEnvironment) {
  headless::Reset();
  SetLogOutputFlag(1);
  EXPECT_EQ(SetDrawThreads(-1), -1);
  EXPECT_EQ(SetDrawThreads(65), -1);
  struct Env {
    const char *value;  // nullptr: unset
    int setting;
    int want;           // threads running; 0: the default
    bool logged;
  } cases[] = {
      {"2", 0, 2, false}, {"1", 0, 1, false}, {"5", 3, 3, false}, {"0", 0, 0, true},
      {"two", 0, 0, true}, {"3x", 0, 0, true}, {"", 0, 0, true},  {"99", 0, 0, true},
      {nullptr, 1, 1, false},
  };
  for (const Env &e : cases) {
    SCOPED_TRACE(e.value ? e.value : "(unset)");
    if (e.value)
      setenv("FERRO_DRAW_THREADS", e.value, 1);
    else
      unsetenv("FERRO_DRAW_THREADS");
    ASSERT_EQ(SetDrawThreads(e.setting), 0);  // before start-up: recorded
    ChangeWindowMode(1);
    ASSERT_EQ(InitLibrary(), 0);
    std::ifstream in("Log.txt", std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    const int running = DrawThreadsRunning();
    EndLibrary();
    if (e.want) {
      EXPECT_EQ(running, e.want);
    } else {
      EXPECT_GE(running, 1);
      EXPECT_LE(running, 8);
    }
    EXPECT_EQ(log.str().find("FERRO_DRAW_THREADS") != std::string::npos, e.logged) << log.str();
  }
  unsetenv("FERRO_DRAW_THREADS");
  SetDrawThreads(0);
}

}  // namespace
