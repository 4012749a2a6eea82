// screen.cpp - the screen: its mode, the front and back screens as software
// images, clearing, presenting and the start-up and shut-down steps.
//
// Only the software path exists: every screen and graph is a MEMIMG in
// system memory, drawing is done by the software renderer, and a frame is
// shown by handing the back screen's pixels to the window.
#include "graphics/screen.h"

#include <algorithm>
#include <cstring>

#include "core/library.h"
#include "core/lock.h"
#include "core/log.h"
#include "core/memory.h"
#include "ferro.h"
#include "graphics/channel.h"
#include "graphics/draw.h"
#include "graphics/draw_queue.h"
#include "graphics/font.h"
#include "graphics/graph.h"
#include "graphics/graph_color.h"
#include "graphics/memimg.h"
#include "graphics/raster.h"
#include "platform/platform.h"

namespace ferro {
namespace {

constexpr int kDefaultWidth = 640, kDefaultHeight = 480, kDefaultDepth = 16;
// Screens larger than this are not made (two of them plus a present buffer).
constexpr int kMaxScreenDimension = 8192;
// Mode changes are at least this far apart (the display needs the time).
constexpr uint32_t kModeChangeSpacingMs = 2060;
constexpr uint32_t kModeChangeRecentMs = 2000;
constexpr uint32_t kModeChangeSettleMs = 60;

struct ScreenState {
  // Settings; 0 means the default.
  int width = 0, height = 0, depth = 0, refresh = 0;
  bool vsync_wait = false;
  bool started = false;
  bool start_complete = false;
  bool software = false;

  MemImg front{}, back{};
  ColorData format{};  // the screens' layout (8-bit: with the palette)
  uint32_t *present_buffer = nullptr;  // XRGB copy for 8- and 16-bit screens
  uint32_t background_rgb = 0;
  uint64_t presented = 0;

  bool changed_once = false;
  uint32_t last_change_ms = 0;

  void (*change_hooks[8])() = {};
  int change_hook_count = 0;
};
ScreenState g_screen;

int EffectiveWidth() { return g_screen.width ? g_screen.width : kDefaultWidth; }
int EffectiveHeight() { return g_screen.height ? g_screen.height : kDefaultHeight; }
int EffectiveDepth() { return g_screen.depth ? g_screen.depth : kDefaultDepth; }

// 8-bit screens use a fixed 3-3-2 palette.
void BuildPaletteFormat(ColorData *cd) {
  ColorDataPalette8(cd);
  for (int i = 0; i < 256; i++) {
    cd->Palette[i][2] = static_cast<uint8_t>(((i >> 5) & 7) * 255 / 7);
    cd->Palette[i][1] = static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7);
    cd->Palette[i][0] = static_cast<uint8_t>((i & 3) * 255 / 3);
    cd->Palette[i][3] = 0;
  }
}

int NearestPaletteIndex(const ColorData &cd, uint32_t rgb) {
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  int best = 0, best_d = 1 << 30;
  for (int i = 0; i < 256; i++) {
    const int dr = cd.Palette[i][2] - r, dg = cd.Palette[i][1] - g, db = cd.Palette[i][0] - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < best_d) best = i, best_d = d;
  }
  return best;
}

// A 0x00RRGGBB colour as a raw pixel of an image.
uint32_t RawColor(const MemImg &image, uint32_t rgb) {
  if (image.kind == kMemImg8) return NearestPaletteIndex(*image.format, rgb);
  return PackColor(*image.format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
}

void ReleaseScreens() {
  MemImgRelease(&g_screen.front);
  MemImgRelease(&g_screen.back);
  FERRO_FREE(g_screen.present_buffer);
  g_screen.present_buffer = nullptr;
}

// Makes both screens for the stored mode. 0 or -1 (logged).
int CreateScreens(int width, int height, int depth) {
  ReleaseScreens();
  if (width < 1 || height < 1 || width > kMaxScreenDimension || height > kMaxScreenDimension) return -1;
  WriteLog("出力画面用の DirectDrawSurface を作成します\n");
  int kind = kMemImg32;
  if (depth == 8) {
    BuildPaletteFormat(&g_screen.format);
    kind = kMemImg8;
  } else if (depth == 16) {
    g_screen.format = *MemImgFormat(kMemImg16, false);
    kind = kMemImg16;
  } else {
    g_screen.format = *MemImgFormat(kMemImg32, false);
  }
  MemImgSetupOptions options;
  options.row_work = kind != kMemImg8;
  if (MemImgSetup(&g_screen.front, width, height, kind, &g_screen.format, options) != 0)
    return WriteLog("プライマリサーフェス用の MEMIMG の作成に失敗しました\n");
  if (MemImgSetup(&g_screen.back, width, height, kind, &g_screen.format, options) != 0) {
    ReleaseScreens();
    return WriteLog("バックサーフェス用の MEMIMG の作成に失敗しました\n");
  }
  if (depth != 32) {
    g_screen.present_buffer = static_cast<uint32_t *>(FERRO_ALLOC(static_cast<size_t>(width) * height * 4));
    if (!g_screen.present_buffer) {
      ReleaseScreens();
      return WriteLog("バックサーフェス用の MEMIMG の作成に失敗しました\n");
    }
  }
  const uint32_t black = RawColor(g_screen.front, g_screen.background_rgb);
  MemImgFill(&g_screen.front, 0, 0, width, height, black);
  MemImgFill(&g_screen.back, 0, 0, width, height, black);
  return 0;
}

// Keeps mode changes apart: 2060 ms after a change that is less than
// 2000 ms old, else a short settle time.
void SpaceModeChange() {
  const uint32_t now = plat::MillisecondCount();
  const uint32_t since = now - g_screen.last_change_ms;
  if (g_screen.changed_once && since < kModeChangeRecentMs)
    plat::SleepMs(static_cast<int>(kModeChangeSpacingMs - since));
  else
    plat::SleepMs(static_cast<int>(kModeChangeSettleMs));
  g_screen.changed_once = true;
  g_screen.last_change_ms = plat::MillisecondCount();
}

// Applies the stored mode. 0 when it was set, 1 when it fell back to
// 640 x 480 x 16, -1 when nothing could be set.
int ChangeMode() {
  WriteLog("画面モード変更処理を開始します\n");
  DrawQueueFlush();
  SpaceModeChange();
  LibraryState &lib = Library();
  lib.mode_change_in_progress = true;
  int result = 0;
  if (CreateScreens(EffectiveWidth(), EffectiveHeight(), EffectiveDepth()) != 0) {
    g_screen.width = kDefaultWidth;
    g_screen.height = kDefaultHeight;
    g_screen.depth = 16;
    g_screen.refresh = 0;
    result = 1;
    if (CreateScreens(kDefaultWidth, kDefaultHeight, 16) != 0) {
      WriteLog("予期せぬ画面モード変更不能現象が起きました\n");
      result = -1;
    }
  }
  if (result >= 0) {
    GraphsChangeDepth();
    // The target keeps its handle; its clip area follows the new size.
    if (g_screen.started) SetDrawTargetImpl(DrawTargetHandle());
    for (int i = 0; i < g_screen.change_hook_count; i++) g_screen.change_hooks[i]();
  }
  lib.mode_change_in_progress = false;
  return result;
}

// The draw target's image; the front screen (start-up's choice) while no
// renderer keeps a target.
MemImg *CurrentTargetImage() {
  MemImg *image = DrawTargetImage();
  return image ? image : &g_screen.front;
}

// Rows top <= y < bottom of a screen as XRGB, into `out` (pitch in bytes).
void XrgbRows(const MemImg &image, int top, int bottom, uint32_t *out, size_t pitch) {
  for (int y = top; y < bottom; y++) {
    const uint8_t *row = MemImgRow(&image, y);
    uint32_t *dst = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(out) + y * pitch);
    if (image.kind == kMemImg32) {
      memcpy(dst, row, static_cast<size_t>(image.width) * 4);
      continue;
    }
    if (image.kind == kMemImg8) {
      for (int x = 0; x < image.width; x++) dst[x] = image.palette[row[x]];
      continue;
    }
    const uint16_t *src = reinterpret_cast<const uint16_t *>(row);
    for (int x = 0; x < image.width; x++) {
      // 5-6-5 to 8-8-8, repeating the top bits so white stays white.
      const uint32_t p = src[x];
      dst[x] = uint32_t{ChannelTo8((p >> 11) & 31, 5)} << 16 | uint32_t{ChannelTo8((p >> 5) & 63, 6)} << 8 |
               ChannelTo8(p & 31, 5);
    }
  }
}

// Hands a screen to the window as XRGB.
void PresentImage(const MemImg &image) {
  if (!image.pixels) return;
  if (image.kind == kMemImg32) {
    plat::Present(reinterpret_cast<const uint32_t *>(image.pixels), image.width, image.height, image.pitch);
    return;
  }
  uint32_t *out = g_screen.present_buffer;
  if (!out) return;
  XrgbRows(image, 0, image.height, out, static_cast<size_t>(image.width) * 4);
  plat::Present(out, image.width, image.height, image.width * 4);
}

//--- Screen work on the draw threads --------------------------------------------
// With several draw threads, clearing the back screen and copying it out at
// a flip are recorded like draws and run band by band beside them: no
// thread waits for the whole screen to be drawn before it clears or copies
// its rows, and no single thread clears or copies every row.

// A screen as rows of a 32- or 16-bit target; false for the kinds that
// are not drawn so.
bool ScreenRows(const MemImg &image, RasterTarget *rows) {
  if (!image.pixels) return false;
  if (image.kind == kMemImg32) {
    rows->kind = kTarget32;
    rows->padding_top = !image.alpha_flag;
  } else if ((image.kind == kMemImg16 || image.kind == kMemImg16b) && !image.alpha_flag) {
    rows->kind = kTarget16;
  } else {
    return false;
  }
  rows->pixels = image.pixels;
  rows->pitch = image.pitch;
  rows->width = image.width;
  rows->height = image.height;
  return true;
}

// The back screen as the draw threads' target; false when draws on it are
// not recorded.
bool BackScreenRows(RasterTarget *rows) { return DrawThreadsRunning() > 1 && ScreenRows(g_screen.back, rows); }

struct ScreenFill {
  MemImg *image;
  int x, y, width, height;
  uint32_t value;
};

void FillBandRows(const void *data, const RasterTarget &, const ClipRect &band) {
  const ScreenFill &f = *static_cast<const ScreenFill *>(data);
  const int top = std::max(f.y, band.top), bottom = std::min(f.y + f.height, band.bottom);
  if (top < bottom) MemImgFill(f.image, f.x, top, f.width, bottom - top, f.value);
}

struct ScreenCopy {
  const MemImg *back;
  MemImg *front;
  uint32_t *out;  // XRGB for the window, or null
  size_t out_pitch;
};

// A few rows at a time, so that both copies of a row read it from the
// cache: the whole screen copied twice over reads it twice from memory.
void CopyBandRows(const void *data, const RasterTarget &, const ClipRect &band) {
  const ScreenCopy &c = *static_cast<const ScreenCopy *>(data);
  const size_t pitch = static_cast<size_t>(c.back->pitch);
  constexpr int kRows = 8;
  for (int top = band.top; top < band.bottom; top += kRows) {
    const int bottom = std::min(top + kRows, band.bottom);
    memcpy(MemImgRow(c.front, top), MemImgRow(c.back, top), pitch * (bottom - top));
    if (c.out) XrgbRows(*c.back, top, bottom, c.out, c.out_pitch);
  }
}

// Shows the back screen and copies it to the front one: row band by row
// band on the draw threads as their draws end, or here with one thread.
// False for a back screen of another kind.
bool PresentBack() {
  RasterTarget rows;
  if (!ScreenRows(g_screen.back, &rows)) return false;
  const MemImg &back = g_screen.back;
  int pitch = 0;
  uint32_t *lent = plat::PresentBuffer(back.width, back.height, &pitch);
  ScreenCopy copy{&back, &g_screen.front, lent, static_cast<size_t>(pitch)};
  if (!lent && back.kind != kMemImg32) copy.out = g_screen.present_buffer, copy.out_pitch = back.width * size_t{4};
  const bool queued = QueueRowWork(rows, CopyBandRows, &copy, sizeof copy);
  DrawQueueFlush();
  if (!queued) CopyBandRows(&copy, rows, ClipRect{0, 0, back.width, back.height});
  if (lent)
    plat::PresentWritten();
  else if (copy.out)
    plat::Present(copy.out, back.width, back.height, back.width * 4);
  else
    plat::Present(reinterpret_cast<const uint32_t *>(g_screen.front.pixels), back.width, back.height, back.pitch);
  return true;
}

// Waits for the next display refresh (60 Hz), keeping messages flowing.
void WaitOneRefresh() {
  const uint32_t start = plat::MillisecondCount();
  const uint32_t period = 1000 / 60 + 1;
  const uint32_t wait = period - start % period;
  while (plat::MillisecondCount() - start < wait) {
    ProcessMessageImpl();
    plat::SleepMs(1);
  }
}

// Draws the on-screen log over the back screen with the whole screen as
// clip area, no blend and white brightness, then puts the draw state back.
void DrawScreenLog() {
  const DrawState saved = CurrentDrawState();
  SetDrawTargetImpl(FERRO_SCREEN_BACK);
  SetDrawClipAreaImpl(0, 0, g_screen.back.width, g_screen.back.height);
  SetBlendModeImpl(0, 0);
  SetDrawBrightnessImpl(255, 255, 255);
  ScreenLogDraw();
  SetDrawTargetImpl(saved.target);
  SetDrawClipAreaImpl(saved.clip.left, saved.clip.top, saved.clip.right, saved.clip.bottom);
  SetBlendModeImpl(saved.blend_mode, saved.blend_param);
  SetDrawBrightnessImpl((saved.brightness >> 16) & 0xFF, (saved.brightness >> 8) & 0xFF, saved.brightness & 0xFF);
}

// A black 256 x 256 picture as a graph.
int BlackGraph() {
  GraphImage image;
  ColorData rgb;
  ColorDataRgb24(&rgb);
  if (GraphImageAlloc(&image, rgb, 256, 256) != 0) return -1;
  const int handle = CreateGraphFromGraphImage(&image, nullptr, 1);
  GraphImageRelease(&image);
  return handle;
}

}  // namespace

//--- Lifecycle -----------------------------------------------------------------------

void GraphicsPreStart() {}

int GraphicsStart() {
  WriteLog("DirectDraw 関連の初期化を行います\n");
  LogIndentIncrease();
  // No display device is driven: the software path is the whole back-end.
  WriteLog("ソフトウエアレンダリングモードに変更します\n");
  g_screen.software = true;
  g_screen.presented = 0;
  if (ChangeMode() < 0) {
    LogIndentDecrease();
    FatalError("DirectDraw の初期化に失敗しました");
  }
  g_screen.vsync_wait = true;
  LogIndentDecrease();

  WriteLog("グラフィック管理系の初期化を行います\n");
  LogIndentIncrease();
  GraphsStart();
  g_screen.started = true;
  // Defaults: no blend, white, nearest, the front screen as draw target
  // with the whole screen as clip area; builds the renderer's tables.
  DrawStateReset();
  WriteLog("３Ｄグラフィック描画機能は使用しません\n");
  FontSystemStart();
  DrawThreadsStart();
  LogIndentDecrease();
  WriteLog("グラフィック管理系の初期化は正常に終了しました\n");
  return 0;
}

void GraphicsStartComplete() { g_screen.start_complete = true; }

bool GraphicsStarted() { return g_screen.started; }

void GraphicsWarmUp() {
  if (!g_screen.started) return;
  SetDrawTargetImpl(FERRO_SCREEN_BACK);
  SetDrawTargetImpl(FERRO_SCREEN_FRONT);

  SetDrawValidGraphCreate(true);
  const int drawable = CreateDrawableGraphImpl(256, 256, 0);
  SetDrawValidGraphCreate(false);
  if (drawable >= 0) {
    SetDrawTargetImpl(drawable);
    SetDrawTargetImpl(FERRO_SCREEN_FRONT);
    ReleaseGraphImpl(drawable, 0);
  }
  SetDrawTargetImpl(FERRO_SCREEN_BACK);

  int black = BlackGraph();
  if (black >= 0) {
    SetBlendModeImpl(3, 128);
    DrawGraphAtImpl(0, 0, black, 1);
    SetBlendModeImpl(0, 0);
    SetDrawTargetImpl(FERRO_SCREEN_FRONT);
    DrawGraphAtImpl(0, 0, black, 1);
    ReleaseGraphImpl(black, 0);
  }
  black = BlackGraph();
  if (black >= 0) {
    DrawGraphStretchedImpl(0, 0, 640, 480, black, 1);
    ReleaseGraphImpl(black, 0);
  }
}

void GraphicsEnd() {
  if (!g_screen.started) {
    GraphsEnd();
    return;
  }
  DrawThreadsStop();
  GraphsEnd();
  FontSystemEnd();
  WriteLog("グラフィック管理系の終了処理は正常に終了しました\n");
  WriteLog("DirectDraw 関連の終了処理をおこないます\n");
  LogIndentIncrease();
  WriteLog("メインサーフェスを破棄をします... ");
  ReleaseScreens();
  WriteLog("完了しました\n");
  WriteLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
  WriteLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
  LogIndentDecrease();
  WriteLog("DirectDraw 関連の終了処理は正常に終了しました\n");
  g_screen.started = false;
  g_screen.start_complete = false;
}

// Nothing is lost on the software path: the screens and graphs live in
// system memory.
void GraphicsRestoreAfterInactive() {}

void GraphicsScreenSize(int *width, int *height) {
  *width = EffectiveWidth();
  *height = EffectiveHeight();
}

int GraphicsScreenDepth() { return EffectiveDepth(); }

MemImg *ScreenImage(int pseudo_handle) {
  if (!g_screen.started) return nullptr;
  if (pseudo_handle == FERRO_SCREEN_BACK) return &g_screen.back;
  if (pseudo_handle == FERRO_SCREEN_FRONT) return &g_screen.front;
  return nullptr;
}

const ColorData *ScreenFormat() { return g_screen.started ? &g_screen.format : nullptr; }
uint64_t ScreenPresentCount() { return g_screen.presented; }
void SetScreenBackgroundRgb(uint32_t rgb) { g_screen.background_rgb = rgb & 0xFFFFFF; }

MemImg *DrawTargetArea(int *x, int *y, int *width, int *height) {
  if (!g_screen.started) return nullptr;
  MemImg *image = CurrentTargetImage();
  if (!image || !image->pixels) return nullptr;
  *x = 0, *y = 0, *width = image->width, *height = image->height;
  if (image == &g_screen.front || image == &g_screen.back) return image;
  GraphView view;
  if (GraphViewOf(DrawTargetHandle(), &view) && view.image == image)
    *x = view.x, *y = view.y, *width = view.width, *height = view.height;
  return image;
}

void AddScreenChangeHook(void (*hook)()) {
  if (!hook || g_screen.change_hook_count >= 8) return;
  for (int i = 0; i < g_screen.change_hook_count; i++)
    if (g_screen.change_hooks[i] == hook) return;
  g_screen.change_hooks[g_screen.change_hook_count++] = hook;
}

void ScreenPresentFront() {
  if (g_screen.started) PresentImage(g_screen.front);
}

//--- Public operations -------------------------------------------------------------

int SetScreenModeImpl(int width, int height, int color_bits, int refresh_rate) {
  if (width == 0 || height == 0) return -1;
  if (width < -1 || height < -1 || refresh_rate < -1) return -1;
  if (color_bits != -1 && color_bits != 8 && color_bits != 16 && color_bits != 32) return -1;
  // The software renderer draws nothing into a palette screen: refused
  // like the other depths it cannot show.
  if (color_bits == 8) {
    WriteLog("Ｆｅｒｒｏライブラリは８ビットカラーモードに対応していません\n");
    return -1;
  }

  const int before_w = EffectiveWidth(), before_h = EffectiveHeight(), before_d = EffectiveDepth();
  const int before_r = g_screen.refresh;
  if (width != -1) g_screen.width = width;
  if (height != -1) g_screen.height = height;
  if (color_bits != -1) g_screen.depth = color_bits;
  if (refresh_rate != -1) g_screen.refresh = refresh_rate;
  // Before start-up the mode is only recorded; start-up sets it.
  if (!g_screen.started) return 0;

  const int want_w = EffectiveWidth(), want_h = EffectiveHeight(), want_d = EffectiveDepth();
  const int want_r = g_screen.refresh;
  const int result = ChangeMode();
  if (result < 0) return -1;
  if (result == 0) return 0;
  const bool same_as_request = want_w == kDefaultWidth && want_h == kDefaultHeight && want_d == 16 && want_r == 0;
  if (same_as_request) return 0;
  const bool same_as_before = before_w == kDefaultWidth && before_h == kDefaultHeight && before_d == 16 && before_r == 0;
  return same_as_before ? -1 : -2;
}

int EraseDrawScreenImpl() {
  if (!g_screen.started) return -1;
  WaitWhileInactive();
  int x, y, w, h;
  MemImg *target = DrawTargetArea(&x, &y, &w, &h);
  if (!target) return -1;
  const uint32_t value = RawColor(*target, g_screen.background_rgb);
  RasterTarget rows;
  if (target == &g_screen.back && BackScreenRows(&rows)) {
    const ScreenFill fill{target, x, y, w, h, value};
    if (QueueRowWork(rows, FillBandRows, &fill, sizeof fill)) return 0;
  }
  if (target != &g_screen.front && target != &g_screen.back)
    SourcePixelsChanging();
  else
    DrawQueueFlush();
  MemImgFill(target, x, y, w, h, value);
  if (target == &g_screen.front && EffectiveDepth() != 8) PresentImage(g_screen.front);
  return 0;
}

int FlipScreenImpl() {
  if (!g_screen.started) return -1;
  WaitWhileInactive();
  if (!g_screen.started) return -1;
  if (ScreenLogActive()) DrawScreenLog();
  if (CurrentTargetImage() != &g_screen.front && PresentBack()) {
    g_screen.presented++;
    return 0;
  }
  DrawQueueFlush();

  if (CurrentTargetImage() == &g_screen.front) {
    // Drawing on the front screen was shown as it happened.
    g_screen.presented++;
    WaitOneRefresh();
    return 0;
  }
  PresentImage(g_screen.back);
  // The front screen holds what the window shows.
  const size_t rows = static_cast<size_t>(g_screen.back.pitch) * g_screen.back.height;
  memcpy(g_screen.front.pixels, g_screen.back.pixels, rows);
  g_screen.presented++;
  return 0;
}

}  // namespace ferro

extern "C" {

int SetScreenMode(int width, int height, int color_bits, int refresh_rate) {
  return ferro::Locked([&] { return ferro::SetScreenModeImpl(width, height, color_bits, refresh_rate); });
}
int EraseDrawScreen(void) {
  return ferro::Locked([] { return ferro::EraseDrawScreenImpl(); });
}
int FlipScreen(void) {
  return ferro::Locked([] { return ferro::FlipScreenImpl(); });
}

}  // extern "C"
