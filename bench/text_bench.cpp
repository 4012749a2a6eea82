// text_bench - drawing and measuring lines of Japanese text in a 30-pixel
// anti-aliased, edged font on the 640 x 480 back screen, against SDL2_ttf
// drawing the same lines (rendered once, text and 1-pixel outline surfaces
// blitted) and measuring them with TTF_SizeUTF8.
//
//   text_bench                     prints the figures
//   text_bench --picture out.png   draws the game's five fonts and saves it
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ferro.h"
#include "graphics/font.h"
#include "graphics/graph_color.h"
#include "graphics/image_write.h"
#include "platform/platform_glyph.h"
#include "platform/text.h"

using namespace ferro;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 640, kHeight = 480;
// Each timed frame makes 100 draws; 200 frames are kept after 10 untimed warm-up frames are thrown
// away.
constexpr int kDrawsPerFrame = 100;
constexpr int kFrames = 200;

// Both lines go to the font module as raw bytes and through plat::Cp932ToUtf8 for SDL2_ttf, so the
// source must hold them in the encoding that function reads.
const char *const kJapanese = "ゆずうううううううううううううううううううううううううううううううううううううん";
const char *const kMixed = "Score 12345 総合得点 High スコア Stage 3 ボス撃破! Graze x42 回避";

// The back screen, drawn into directly by the font module.
struct Screen {
  ColorData format{};
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * kHeight, 0);
  MemImg img{};
  // While this object lives, the font module's text is drawn straight into `pixels` as 32-bit
  // XRGB; the destructor removes the override again.
  Screen() {
    ColorDataXrgb32(&format);
    img.mark = kMemImgMark;
    img.width = kWidth;
    img.height = kHeight;
    img.pitch = kWidth * 4;
    img.format = &format;
    img.kind = kMemImg32;
    img.pixels = reinterpret_cast<uint8_t *>(pixels.data());
    const TextTarget t{RasterTarget{img.pixels, img.pitch, kWidth, kHeight, kTarget32}, ClipRect{0, 0, kWidth, kHeight},
                       0, 0, 0xFFFFFF, &format};
    SetTextTargetOverride(&t);
  }
  ~Screen() { SetTextTargetOverride(nullptr); }
};

// Sorts a copy and takes the upper middle element, so for 4 values it returns the one at index 2.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Spreads the draws over the screen, with x running from -40 to 199 so some lines start off the
// left edge and are clipped; i = 7 gives x = 259 % 240 - 40 = -21 and y = 371 % 460 = 371.
void Position(int i, int *x, int *y) {
  *x = (i * 37) % 240 - 40;
  *y = (i * 53) % (kHeight - 20);
}

// The screen is refilled outside the timed span, so only the 100 text draws are counted; adding f
// to i moves every line a little each frame.
double OursMsPerFrame(int font, const char *line, Screen &screen) {
  std::vector<double> frames;
  for (int f = 0; f < kFrames + 10; f++) {
    std::fill(screen.pixels.begin(), screen.pixels.end(), 0x203040);
    const auto t0 = Clock::now();
    for (int i = 0; i < kDrawsPerFrame; i++) {
      int x, y;
      Position(i + f, &x, &y);
      DrawTextFormatWithFont(x, y, 0xFFFFFF, font, "%s", line);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (f >= 10) frames.push_back(ms);  // the first frames fill the cache
  }
  return Median(frames);
}

// Text and outline are rendered once before timing, so each frame times only the blits; the black
// outline goes one pixel up and left so the white text lands centred on it.
double SdlMsPerFrame(TTF_Font *font, TTF_Font *outline, const char *line) {
  const std::string utf8 = plat::Cp932ToUtf8(line);
  SDL_Surface *screen = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Surface *text = TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{255, 255, 255, 255});
  SDL_Surface *edge = TTF_RenderUTF8_Blended(outline, utf8.c_str(), SDL_Color{0, 0, 0, 255});
  std::vector<double> frames;
  if (screen && text && edge) {
    for (int f = 0; f < kFrames + 10; f++) {
      SDL_FillRect(screen, nullptr, 0x203040);
      const auto t0 = Clock::now();
      for (int i = 0; i < kDrawsPerFrame; i++) {
        int x, y;
        Position(i + f, &x, &y);
        // SDL_BlitSurface takes its size from the source surface, so the zero width and height
        // here are not used.
        SDL_Rect e{x - 1, y - 1, 0, 0}, t{x, y, 0, 0};
        SDL_BlitSurface(edge, nullptr, screen, &e);
        SDL_BlitSurface(text, nullptr, screen, &t);
      }
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (f >= 10) frames.push_back(ms);
    }
  }
  SDL_FreeSurface(screen);
  SDL_FreeSurface(text);
  SDL_FreeSurface(edge);
  // -1 marks that a surface could not be made, and it is printed as -1.000.
  return frames.empty() ? -1 : Median(frames);
}

template <class F>
double MicrosPerCall(F call) {
  constexpr int kCalls = 200000;
  std::vector<double> runs;
  for (int r = 0; r < 5; r++) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kCalls; i++) call();
    runs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kCalls);
  }
  return Median(runs);
}

// Results are stored here so the timed calls keep a visible effect and are not dropped.
volatile int g_sink;

int RunBenchmark() {
  Screen screen;
  const int font = CreateFontToHandle("HGPｺﾞｼｯｸE", 30, 4, 3, -1, -1, 0, -1, -1);
  // The comma operator prints the message and then returns 1.
  if (font < 0) return fprintf(stderr, "no font\n"), 1;
  // SDL2_ttf opens the very face file the font module chose, so both sides draw the same glyphs.
  const char *file = plat::GlyphFaceFile(FontFromHandle(font)->face);
  if (TTF_Init() != 0) return fprintf(stderr, "TTF_Init failed\n"), 1;
  TTF_Font *ttf = TTF_OpenFont(file, 30);
  // A second font object is needed because TTF_SetFontOutline changes the whole font, and the
  // plain text must still be rendered without an outline.
  TTF_Font *ttf_outline = TTF_OpenFont(file, 30);
  if (!ttf || !ttf_outline) return fprintf(stderr, "TTF_OpenFont(%s) failed\n", file), 1;
  TTF_SetFontOutline(ttf_outline, 1);
  printf("face %s\n", file);

  const struct {
    const char *name, *line;
  } lines[] = {{"jp", kJapanese}, {"mix", kMixed}};
  for (const auto &l : lines) {
    const double ours = OursMsPerFrame(font, l.line, screen);
    const double sdl = SdlMsPerFrame(ttf, ttf_outline, l.line);
    printf("%s ms_per_frame=%.3f sdl_ttf_ms_per_frame=%.3f\n", l.name, ours, sdl);
  }

  const std::string utf8 = plat::Cp932ToUtf8(kJapanese);
  // One untimed call first, so work done on first use stays out of the timed runs.
  GetTextWidthFormatWithFont(font, "%s", kJapanese);
  const double ours = MicrosPerCall([&] { g_sink = GetTextWidthFormatWithFont(font, "%s", kJapanese); });
  const double sdl = MicrosPerCall([&] {
    int w = 0, h = 0;
    TTF_SizeUTF8(ttf, utf8.c_str(), &w, &h);
    g_sink = w;
  });
  printf("width us_per_call=%.3f sdl_ttf_us_per_call=%.3f\n", ours, sdl);

  // A line of 400 distinct kanji, drawn again and again: the cache must
  // settle rather than re-rasterise every frame.
  std::string many;
  for (int i = 0; i < 400; i++) {
    // Two-byte codes: the lead byte goes up by one every 90 characters and the trail byte runs
    // from 0x40 through 89 more values; i = 95 gives 0x8A and 0x45.
    const char ch[3] = {static_cast<char>(0x89 + i / 90), static_cast<char>(0x40 + i % 90), 0};
    many += ch;
  }
  std::vector<double> frames;
  for (int f = 0; f < 30; f++) {
    const auto t0 = Clock::now();
    // Each of the 10 draws shifts the long line left by a different multiple of 30 pixels, for
    // example i = 1 gives -1110, so other parts of it land on screen; the first frame pays for
    // rasterising, and the later ones show whether the cache settles.
    for (int i = 0; i < 10; i++) DrawTextFormatWithFont(-30 * (i * 37 % 380), 200, 0xFFFFFF, font, "%s", many.c_str());
    frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  printf("kanji400 first_frame_ms=%.3f median_frame_ms=%.3f cells=%d\n", frames[0], Median(frames),
         FontFromHandle(font)->cell_count);

  // The largest font with the largest edge (512 pixels, edge 64): a line
  // of 25 distinct characters drawn first (every glyph rasterised and
  // edged) and then again (from the cache, when the line fits in it).
  const int big = CreateFontToHandle("HGPｺﾞｼｯｸE", 512, 4, 3, -1, 64, 0, -1, -1);
  std::string line;
  for (int i = 0; i < 25; i++) {
    // 25 codes with lead byte 0x88 and trail bytes from 0x9F to 0xB7.
    const char ch[3] = {static_cast<char>(0x88), static_cast<char>(0x9F + i), 0};
    line += ch;
  }
  const auto g0 = Clock::now();
  // Its trail byte is one below the loop's first, so this glyph is not among the 25 and its time
  // does not warm the cache for them.
  DrawTextFormatWithFont(0, 0, 0xFFFFFF, big, "%s", "\x88\x9E");
  printf("big512_edge64 one_glyph_ms=%.1f\n",
         std::chrono::duration<double, std::milli>(Clock::now() - g0).count());
  fflush(stdout);
  std::vector<double> draws;
  // Four draws moved 200 pixels further left each time: the first rasterises and edges every
  // glyph, and the median of the other three is the cached cost.
  for (int f = 0; f < 4; f++) {
    const auto t0 = Clock::now();
    DrawTextFormatWithFont(-200 * f, 0, 0xFFFFFF, big, "%s", line.c_str());
    draws.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  // The median of three values is the middle one once sorted.
  printf("big512_edge64 first_draw_ms=%.1f again_median_ms=%.1f cells=%d\n", draws[0],
         Median(std::vector<double>(draws.begin() + 1, draws.end())), FontFromHandle(big)->cell_count);

  TTF_CloseFont(ttf);
  TTF_CloseFont(ttf_outline);
  TTF_Quit();
  return 0;
}

// The game's five fonts, the default font and the on-screen log's kind of
// text over a dark backdrop.
int DrawPicture(const char *path) {
  Screen screen;
  // A dark gradient, brighter towards the bottom right, so the edges of the text show against it.
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      screen.pixels[y * kWidth + x] = (uint32_t(20 + y / 8) << 16) | (uint32_t(30 + x / 12) << 8) | uint32_t(70 + y / 6);
  struct GameFont {
    const char *face;
    int size, thickness;
    const char *text;
    uint32_t color;
  } fonts[] = {
      {"HGPｺﾞｼｯｸE", 15, 2, "font[0] 15px  ゲームスタート / 設定 / タイトルへ戻る  Retry?", 0xFFFFFF},
      {"HGPｺﾞｼｯｸE", 20, 2, "font[1] 20px  ポーズ中  PAUSE  メニュー", 0xFFFF00},
      {"HGｺﾞｼｯｸE", 15, 2, "font[2] 15px  ハイスコア : 0012345 (等幅)", 0x00FFFF},
      {"HGｺﾞｼｯｸE", 20, 2, "font[3] 20px  総合得点 : 987654", 0xFF0000},
      {"HGPｺﾞｼｯｸE", 30, 4, "蓮「ゆずうううううん」Float!", 0x0000FF},
      {"HGPｺﾞｼｯｸE", 30, 4, "ゆずうううううううううん gj", 0x00FF00},
  };
  int y = 16;
  for (const GameFont &g : fonts) {
    const int h = CreateFontToHandle(g.face, g.size, g.thickness, 3, -1, -1, 0, -1, -1);
    DrawTextFormatWithFont(16, y, g.color, h, "%s", g.text);
    // Rows step by the font size plus 20 pixels.
    y += g.size + 20;
  }
  const int big = CreateFontToHandle("HGPｺﾞｼｯｸE", 30, 4, 3, -1, -1, 0, -1, -1);
  // The measured width centres the line: a width of 300 would put it at x = 170.
  const int w = GetTextWidthFormatWithFont(big, "フロートホップ(柚)");
  DrawTextFormatWithFont((kWidth - w) / 2, y + 8, 0xFFFFFF, big, "フロートホップ(柚)");
  y += 60;
  DrawText(16, y, "既定のフォント 16px: フロートホップ(柚)v1.01  DrawText", 0xFFFFFF, 0);
  y += 24;
  const int log_font = CreateFontToHandle("", 16, 4, 1, -1, -1, 0, -1, -1);
  DrawTextFormatWithFont(16, y, 0xFFFFFF, log_font, "画面ログ: CheckStatePadに渡した値が不正です");
  y += 24;
  const int plain = CreateFontToHandle("HGPｺﾞｼｯｸE", 20, 2, 0, -1, -1, 0, -1, -1);
  DrawTextFormatWithFont(16, y, 0xFFFFFF, plain, "縁なし・アンチエイリアスなし (type 0)");
  y += 28;
  const int edge3 = CreateFontToHandle("HGPｺﾞｼｯｸE", 30, 6, 3, -1, 3, 0, -1, -1);
  DrawTextFormatWithFont(16, y, 0xFFC040, edge3, "縁の太さ 3  Edge 3");

  // The image points at the screen's own pixels and format, so the file holds exactly what was
  // drawn.
  GraphImage image{};
  image.ColorData = screen.format;
  image.Width = kWidth;
  image.Height = kHeight;
  image.Pitch = kWidth * 4;
  image.GraphData = screen.pixels.data();
  if (SaveImagePng(path, image, false) != 0) return fprintf(stderr, "cannot write %s\n", path), 1;
  printf("wrote %s\n", path);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // Picture mode needs exactly "--picture" and a path; any other argument list runs the benchmark.
  if (argc == 3 && strcmp(argv[1], "--picture") == 0) return DrawPicture(argv[2]);
  return RunBenchmark();
}
