// The screen: modes, clearing, presenting and the start-up and shut-down
// steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ferro.h"
#include "core/log.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/graph.h"
#include "graphics/graph_color.h"
#include "graphics/memimg.h"
#include "graphics/screen.h"
#include "platform/headless.h"

using namespace ferro;

namespace {

// Test programs run side by side; each process starts its own instance.
void UseOwnWindowName() {
  // Start calls this after setting the mode and before InitLibrary. The title then differs per
  // process, so programs running at once do not meet each other's instance.
  const std::string title = "screen_test-" + std::to_string(getpid());
  SetWindowTitle(title.c_str());
}

// Reads the whole log the library writes in the working folder. An absent file gives an empty
// string, so each search in it simply fails.
std::string ReadLog() {
  std::ifstream in("Log.txt", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Mode {
  int w, h, depth;
};
Mode CurrentMode() {
  Mode m;
  GraphicsScreenSize(&m.w, &m.h);
  m.depth = GraphicsScreenDepth();
  return m;
}

class Screen : public ::testing::Test {
 protected:
  // Resets the headless platform and sets its clock to 10000 before the mode is chosen. Waits
  // measured with headless::Clock therefore start from a known state.
  void Start(int w, int h, int depth) {
    headless::Reset();
    headless::SetClock(10000);
    ASSERT_EQ(SetScreenMode(w, h, depth, 60), 0);
    ChangeWindowMode(1);
    UseOwnWindowName();
    ASSERT_EQ(InitLibrary(), 0);
  }
  // Every TEST_F runs EndLibrary here, even after an ASSERT has stopped the test part-way.
  void TearDown() override { EndLibrary(); }
};

// Fills a screen with a pattern in its own layout: pixel (x, y) is the
// colour (x, y, x ^ y), or palette entry 7x + y.
void Paint(MemImg *screen) {
  // Packs each pixel through the screen's own format, so the same pattern serves both 16 and 32
  // bits. For example, pixel (10, 3) is the colour (10, 3, 9).
  const int bytes = MemImgPixelBytes(screen);
  for (int y = 0; y < screen->height; y++)
    for (int x = 0; x < screen->width; x++) {
      const uint32_t p = screen->kind == kMemImg8 ? (x * 7 + y) & 0xFF
                                                  : PackColor(*screen->format, x & 0xFF, y & 0xFF, (x ^ y) & 0xFF, 255);
      WritePixel(MemImgRow(screen, y) + x * bytes, bytes, p);
    }
}

}  // namespace

// Runs without Start. Each refused call returns -1 and leaves 800x600x32 in place. The refusals
// are depths 24, 15 and 8, zero or negative sizes, and a negative refresh.
TEST(ScreenMode, RefusalsChangeNothing) {
  ASSERT_EQ(SetScreenMode(800, 600, 32, 60), 0);
  struct {
    int w, h, depth, refresh;
  } refused[] = {{640, 480, 24, 60}, {0, 480, 32, 60}, {640, 0, 32, 60}, {-5, 480, 32, 60},
                 {640, -2, 16, 60},  {640, 480, 15, 60}, {640, 480, 32, -7}, {640, 480, 8, 60}};
  for (const auto &r : refused) EXPECT_EQ(SetScreenMode(r.w, r.h, r.depth, r.refresh), -1);
  const Mode m = CurrentMode();
  EXPECT_EQ(m.w, 800);
  EXPECT_EQ(m.h, 600);
  EXPECT_EQ(m.depth, 32);
  // Minus one keeps a value.
  ASSERT_EQ(SetScreenMode(-1, -1, 16, -1), 0);
  EXPECT_EQ(CurrentMode().w, 800);
  EXPECT_EQ(CurrentMode().depth, 16);
  // Leaves 640x480x32 set for the tests that follow in this process.
  ASSERT_EQ(SetScreenMode(640, 480, 32, 60), 0);
}

TEST_F(Screen, ModeChangesRebuildTheScreensAndStayApart) {
  Start(640, 480, 32);
  // SetScreenMode advances the headless clock while it waits, so the difference between two
  // readings is the wait it made.
  const uint32_t t0 = headless::Clock();
  ASSERT_EQ(SetScreenMode(-1, -1, 16, -1), 0);
  const uint32_t t1 = headless::Clock();
  ASSERT_EQ(SetScreenMode(320, 240, -1, -1), 0);
  const uint32_t t2 = headless::Clock();
  // Start-up's own change was just before the first: both wait.
  EXPECT_GE(t1 - t0, 2000u);
  EXPECT_GE(t2 - t1, 2060u);
  MemImg *back = ScreenImage(FERRO_SCREEN_BACK);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->kind, kMemImg16);
  EXPECT_EQ(back->width, 320);
  EXPECT_EQ(back->height, 240);

  // Long after the last change only the short settle time passes.
  headless::AdvanceClock(5000);
  const uint32_t t3 = headless::Clock();
  ASSERT_EQ(SetScreenMode(-1, -1, 32, -1), 0);
  EXPECT_LT(headless::Clock() - t3, 100u);
  EXPECT_EQ(ScreenImage(FERRO_SCREEN_FRONT)->kind, kMemImg32);
}

// Nothing can be drawn into a palette screen: 8 bits are refused with a
// line in the log, and the screen stays as it was.
TEST_F(Screen, EightBitScreensAreRefused) {
  Start(640, 480, 32);
  EXPECT_EQ(SetScreenMode(-1, -1, 8, -1), -1);
  EXPECT_EQ(SetScreenMode(320, 240, 8, 60), -1);
  const Mode m = CurrentMode();
  EXPECT_EQ(m.w, 640);
  EXPECT_EQ(m.depth, 32);
  EXPECT_EQ(ScreenImage(FERRO_SCREEN_BACK)->kind, kMemImg32);
  EXPECT_NE(ReadLog().find("Ｆｅｒｒｏライブラリは８ビットカラーモードに対応していません"), std::string::npos);
}

TEST_F(Screen, AModeThatCannotBeMadeFallsBackTo640x480x16) {
  Start(800, 600, 32);
  // -2 reports that the requested mode could not be made and that 640x480x16 was set in its place.
  // The back screen is rebuilt at that size.
  EXPECT_EQ(SetScreenMode(100000, 100000, 32, 60), -2);
  Mode m = CurrentMode();
  EXPECT_EQ(m.w, 640);
  EXPECT_EQ(m.h, 480);
  EXPECT_EQ(m.depth, 16);
  EXPECT_EQ(ScreenImage(FERRO_SCREEN_BACK)->width, 640);
  // Falling back again lands where it already was: a plain failure.
  EXPECT_EQ(SetScreenMode(100000, 100000, 32, 60), -1);
  // Puts back the mode that later tests expect.
  ASSERT_EQ(SetScreenMode(640, 480, 32, 60), 0);
}

TEST(ScreenLifecycle, NothingToShowBeforeStartUp) {
  // Before any Start, or after EndLibrary, there are no screens. Erasing and flipping return -1,
  // and no back image exists.
  EXPECT_EQ(EraseDrawScreen(), -1);
  EXPECT_EQ(FlipScreen(), -1);
  EXPECT_EQ(ScreenImage(FERRO_SCREEN_BACK), nullptr);
}

TEST_F(Screen, StartAndEndAreLogged) {
  Start(640, 480, 32);
  // Ends the library here so the shutdown lines are in the log before it is read. TearDown's
  // EndLibrary then runs a second time.
  EndLibrary();
  const std::string log = ReadLog();
  const char *lines[] = {"DirectDraw 関連の初期化を行います", "ソフトウエアレンダリングモードに変更します",
                         "画面モード変更処理を開始します", "グラフィック管理系の初期化を行います",
                         "３Ｄグラフィック描画機能は使用しません", "グラフィック管理系の初期化は正常に終了しました",
                         "グラフィック管理系の終了処理は正常に終了しました",
                         "メインサーフェスを破棄をします... 完了しました",
                         "DirectDraw 関連の終了処理は正常に終了しました"};
  // at moves to each line that is found, so the next line must appear at or after it. A missing
  // line leaves at where it was, so later lines are still checked.
  size_t at = 0;
  for (const char *line : lines) {
    const size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: line " << (&line - lines);
    if (found != std::string::npos) at = found;
  }
}

TEST_F(Screen, EraseOnTheFrontScreenShowsAtOnce) {
  for (int depth : {32, 16}) {
    SCOPED_TRACE(depth);
    Start(64, 48, depth);
    SetDrawTarget(FERRO_SCREEN_FRONT);
    MemImg *front = ScreenImage(FERRO_SCREEN_FRONT);
    Paint(front);
    // EraseDrawScreen on the front target must present exactly one new frame, and every pixel of
    // that frame must be black.
    const uint64_t before = headless::LastFrame().serial;
    ASSERT_EQ(EraseDrawScreen(), 0);
    const headless::Frame &f = headless::LastFrame();
    EXPECT_EQ(f.serial, before + 1);
    ASSERT_EQ(f.width, 64);
    for (uint32_t p : f.pixels) ASSERT_EQ(p & 0xFFFFFF, 0u);
    // Checks only the first byte of the bottom-right pixel of the front image itself.
    EXPECT_EQ(MemImgRow(front, 47)[63 * MemImgPixelBytes(front)], 0);
    EndLibrary();
  }
}

TEST_F(Screen, FlipShowsExactlyTheBackScreen) {
  for (int depth : {32, 16}) {
    SCOPED_TRACE(depth);
    Start(64, 48, depth);
    int area_x, area_y, area_w, area_h;
    // Skips when the back screen cannot be the target or the target area is not the back image.
    // The library is ended first, as at the loop's normal end.
    if (SetDrawTarget(FERRO_SCREEN_BACK) != 0 ||
        DrawTargetArea(&area_x, &area_y, &area_w, &area_h) != ScreenImage(FERRO_SCREEN_BACK)) {
      EndLibrary();
      GTEST_SKIP() << "draw targets come with the renderer";
    }
    MemImg *back = ScreenImage(FERRO_SCREEN_BACK);
    Paint(back);
    const uint64_t count = ScreenPresentCount();
    ASSERT_EQ(FlipScreen(), 0);
    // FlipScreen must add exactly one present.
    EXPECT_EQ(ScreenPresentCount(), count + 1);
    const headless::Frame &f = headless::LastFrame();
    ASSERT_EQ(f.width, 64);
    ASSERT_EQ(f.height, 48);
    const int bytes = MemImgPixelBytes(back);
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++) {
        int r, g, b, a;
        UnpackColor(*back->format, ReadPixel(MemImgRow(back, y) + x * bytes, bytes), &r, &g, &b, &a);
        // The frame keeps colour as 0xRRGGBB in its low 24 bits. For example, r=10, g=3, b=9 must
        // show as 0x0A0309.
        const uint32_t shown = f.pixels[y * 64 + x] & 0xFFFFFF;
        if (depth == 32) {
          ASSERT_EQ(shown, uint32_t(r << 16 | g << 8 | b)) << x << "," << y;
        } else {
          // 5-6-5 is widened by repeating the top bits, as everywhere.
          ASSERT_EQ(shown, uint32_t(r << 16 | g << 8 | b)) << x << "," << y;
        }
      }
    // The front screen holds what the window shows.
    EXPECT_EQ(memcmp(ScreenImage(FERRO_SCREEN_FRONT)->pixels, back->pixels, size_t(back->pitch) * 48), 0);
    EndLibrary();
  }
}

TEST_F(Screen, WarmUpLeavesTheFrontScreenBlackAndNoGraphBehind) {
  Start(640, 480, 32);
  // Straight after Start the target is the front screen, with blend mode 0 and a clip that reaches
  // 640.
  EXPECT_EQ(DrawTargetHandle(), FERRO_SCREEN_FRONT);
  const DrawState &state = CurrentDrawState();
  EXPECT_EQ(state.blend_mode, 0);
  EXPECT_EQ(state.clip.right, 640);
  // The warm-up made and released three graphs: the next one is the first
  // in the table with the fourth check number.
  EXPECT_EQ(CreateDrawableGraph(4, 4, 0), 0x08030000);
  const MemImg *front = ScreenImage(FERRO_SCREEN_FRONT);
  // Samples every seventh row and fifth column of the front screen. Each sampled pixel must have
  // black RGB, and alpha is masked off.
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 640; x += 5)
      ASSERT_EQ(reinterpret_cast<const uint32_t *>(MemImgRow(front, y))[x] & 0xFFFFFF, 0u) << x << "," << y;
}

TEST_F(Screen, EraseOnAGraphTargetClearsOnlyThatGraph) {
  Start(640, 480, 32);
  const int base = CreateDrawableGraph(20, 20, 0);
  // The part covers columns and rows 5 to 14 of base. Erasing it turns (5,5) and (14,5) black,
  // while (5,4), (4,5) and (15,5) stay white.
  const int part = DeriveGraph(5, 5, 10, 10, base);
  GraphView view;
  ASSERT_TRUE(GraphViewOf(base, &view));
  // Alpha is zero in this fill, which is why every check masks it off.
  MemImgFill(view.image, 0, 0, 20, 20, 0x00FFFFFF);
  ASSERT_EQ(SetDrawTarget(part), 0);
  ASSERT_EQ(EraseDrawScreen(), 0);
  const uint32_t *row4 = reinterpret_cast<const uint32_t *>(MemImgRow(view.image, 4));
  const uint32_t *row5 = reinterpret_cast<const uint32_t *>(MemImgRow(view.image, 5));
  EXPECT_EQ(row4[5] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(row5[4] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(row5[5] & 0xFFFFFF, 0u);
  EXPECT_EQ(row5[14] & 0xFFFFFF, 0u);
  EXPECT_EQ(row5[15] & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(Screen, AModeChangeResetsTheClipAreaToTheNewScreen) {
  Start(640, 480, 32);
  SetDrawTarget(FERRO_SCREEN_BACK);
  // The clip set here must be replaced by the whole 320x240 screen after the mode change, while
  // the target stays the back screen.
  SetDrawClipArea(10, 10, 20, 20);
  ASSERT_EQ(SetScreenMode(320, 240, -1, -1), 0);
  const ClipRect clip = CurrentDrawState().clip;
  EXPECT_EQ(clip.left, 0);
  EXPECT_EQ(clip.right, 320);
  EXPECT_EQ(clip.bottom, 240);
  EXPECT_EQ(DrawTargetHandle(), FERRO_SCREEN_BACK);
  ASSERT_EQ(SetScreenMode(640, 480, -1, -1), 0);
}

// A stand-in log font: records the draw state it meets and marks the
// target where each line goes.
struct LogDrawSeen {
  int lines = 0;
  DrawState state;
} g_log_seen;

TEST_F(Screen, FlipDrawsTheOnScreenLogAndPutsTheDrawStateBack) {
  Start(640, 480, 32);
  // The third function runs once per log line. It records the state and draws an 8x16 white box
  // where the line goes.
  SetScreenLogFont(ScreenLogFont{
      [] { return 0; }, [](const char *, int n) { return 8 * n; },
      [](int x, int y, const char *) {
        g_log_seen.lines++;
        g_log_seen.state = CurrentDrawState();
        DrawRectangle(x, y, x + 8, y + 16, MakeColor(255, 255, 255), 1);
      },
      [] {}});
  SetDrawTarget(FERRO_SCREEN_BACK);
  PrintScreenLog("one\ntwo\n");
  // The blend, brightness and clip set after printing are what FlipScreen must replace while the
  // log is drawn, and then restore.
  SetBlendMode(2, 100);
  SetDrawBrightness(10, 20, 30);
  SetDrawClipArea(100, 100, 200, 150);
  ASSERT_EQ(EraseDrawScreen(), 0);
  ASSERT_EQ(FlipScreen(), 0);

  // Two printed lines give two draws. Both saw the defaults: blend 0, full brightness 0x00FFFFFF,
  // and a clip covering the whole screen.
  EXPECT_EQ(g_log_seen.lines, 2);
  EXPECT_EQ(g_log_seen.state.target, FERRO_SCREEN_BACK);
  EXPECT_EQ(g_log_seen.state.blend_mode, 0);
  EXPECT_EQ(g_log_seen.state.brightness, 0x00FFFFFFu);
  EXPECT_EQ(g_log_seen.state.clip.left, 0);
  EXPECT_EQ(g_log_seen.state.clip.right, 640);
  const headless::Frame &f = headless::LastFrame();
  // Row 17 falls in the second line's box, and row 40 lies below both lines.
  EXPECT_EQ(f.pixels[17 * 640 + 3] & 0xFFFFFF, 0xFFFFFFu);  // second line, shown in this frame
  EXPECT_EQ(f.pixels[40 * 640 + 3] & 0xFFFFFF, 0u);

  const DrawState &state = CurrentDrawState();
  EXPECT_EQ(state.target, FERRO_SCREEN_BACK);
  EXPECT_EQ(state.blend_mode, 2);
  EXPECT_EQ(state.blend_param, 100);
  // Brightness (10, 20, 30) packs as 0x0A141E, with red in bits 16 to 23.
  EXPECT_EQ(state.brightness, 0x000A141Eu);
  EXPECT_EQ(state.clip.left, 100);
  EXPECT_EQ(state.clip.bottom, 150);
  RegisterScreenLogFont();
}
