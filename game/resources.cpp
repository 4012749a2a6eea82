// resources.cpp - loading every resource, and the loading screen's thread.
#include "resources.h"

#include <system_error>
#include <thread>

#include "ferro.h"
#include "field/boss.h"
#include "field/effect.h"
#include "game.h"
#include "player.h"
#include "user_settings.h"

// These handles hold -1 until LoadResources assigns them.
int back_graph = -1, title_graph = -1, atari_graph = -1;
int num1_graph[10], num2_graph[10], num3_graph[11], num4_graph[10];
int status_graph[2], num5_graph[11], num6_graph[10];
int graze_graph[4], fog_graph[16];
int bullet_sheet_graph = -1;
int bullet_graph[BULLET_KINDS][BULLET_COLORS];
int aura_graph[AURA_PICTURES];
int frame_upper_graph, frame_lower_graph;

int color[COLORS];
int font[FONTS];

namespace {

// A kind's ten colours lie side by side in one row starting at (x0, y0), each cell w by h.
struct BulletRow {
  int x0, y0, w, h;
};
// Where each kind's ten colours sit in the bullet sheet.
constexpr BulletRow kBulletRows[BULLET_KINDS] = {
    {0, 0, 21, 21},  {0, 22, 20, 19},  {0, 41, 21, 22},   {0, 63, 12, 20},  {0, 83, 11, 12},
    {0, 95, 13, 20}, {0, 131, 28, 48}, {0, 163, 12, 20},  {0, 183, 17, 32}, {0, 215, 17, 22},
    {0, 237, 13, 14}, {0, 251, 19, 20}, {0, 271, 30, 31},
};

struct SoundEffect {
  int slot;
  const char *file;
  int volume;
};
constexpr SoundEffect kEffects[] = {
    {3, "./dat/se/char_death.wav", 200}, {4, "./dat/se/graze.wav", 32},    {5, "./dat/se/kettei.wav", 255},
    {7, "./dat/se/arrow00.wav", 32},     {9, "./dat/se/cansel.wav", 64},   {10, "./dat/se/pause.wav", 128},
    {12, "./dat/se/t_kettei.wav", 200},
};

struct FontSpec {
  const char *face;
  int size, thickness;
};
constexpr FontSpec kFonts[FONTS] = {
    {"HGPｺﾞｼｯｸE", 15, 2}, {"HGPｺﾞｼｯｸE", 20, 2}, {"HGｺﾞｼｯｸE", 15, 2}, {"HGｺﾞｼｯｸE", 20, 2}, {"HGPｺﾞｼｯｸE", 30, 4},
};

// Every handle is set to -1 first, so any slot the loader does not fill still reads -1. The sheet
// is cut into an across-by-down grid of w-by-h cells, filling total handles.
void LoadDivided(const char *file, int total, int across, int down, int w, int h, int *handles) {
  for (int i = 0; i < total; i++) handles[i] = -1;
  LoadDividedGraphFile(file, total, across, down, w, h, handles, 0);
}

void LoadBullets() {
  bullet_sheet_graph = LoadGraphFile("./dat/img/bullet/kShot.png", 0);
  for (int k = 0; k < BULLET_KINDS; k++) {
    const BulletRow &r = kBulletRows[k];
    for (int c = 0; c < BULLET_COLORS; c++) {
      // Colour c of kind k starts at x0 + w * c: kind 1, colour 3 is the 20-by-19 cell at (60,
      // 22). Every handle here is cut from bullet_sheet_graph, so the sheet must be loaded first.
      bullet_graph[k][c] = DeriveGraph(r.x0 + r.w * c, r.y0, r.w, r.h, bullet_sheet_graph);
    }
  }
}

// Pictures the play field draws but the original tables leave empty.
void LoadExtraPictures() {
  boss_graph = LoadGraphFile("./dat/img/enemy/boss.png", 0);
  boss_glow_graph = LoadGraphFile("./dat/img/enemy/glow.png", 0);
  aura_graph[0] = LoadGraphFile("./dat/img/enemy/aura1.png", 0);
  aura_graph[1] = LoadGraphFile("./dat/img/enemy/aura2.png", 0);
  aura_graph[2] = LoadGraphFile("./dat/img/enemy/aura3.png", 0);
  frame_upper_graph = LoadGraphFile("./dat/img/board/frame_upper.png", 0);
  frame_lower_graph = LoadGraphFile("./dat/img/board/frame_lower.png", 0);
}

// The loading screen: a caption that shivers once per displayed frame.
int LoadingThread() {
  const int white = MakeColor(255, 255, 255);
  // The loop runs only while BeginFrame returns 0 and func_state stays STATE_LOADING; func_state
  // is read here from the loading thread on every pass.
  while (BeginFrame() == 0 && func_state == STATE_LOADING) {
    // The two random draws shift the caption's position each frame, which makes it shiver.
    const int r0 = RandomUpTo(4);
    const int r1 = RandomUpTo(4);
    DrawText(248 + r1, 206 + r0, "なうろーでぃんぐ", white, 0);
    DrawText(200, 242, "フロートホップ(柚)v1.01", white, 0);
    FlipScreen();
    // One pass per displayed frame; this thread never moves a virtual clock.
    SleepMilliseconds(16);
  }
  return 0;
}

}  // namespace

void LoadResources() {
  SetSoundLoadType(2);
  back_graph = LoadGraphFile("./dat/img/back/0/back0.png", 0);
  // White is transparent only for the title picture; black is restored right after, and every
  // picture loaded later uses black.
  SetTransparentColor(255, 255, 255);
  title_graph = LoadGraphFile("./dat/img/board/title.png", 0);
  SetTransparentColor(0, 0, 0);

  LoadDivided("./dat/img/num/1.png", 10, 10, 1, 49, 88, num1_graph);
  LoadDivided("./dat/img/num/2.png", 10, 10, 1, 16, 18, num2_graph);
  LoadDivided("./dat/img/num/3.png", 11, 11, 1, 33, 54, num3_graph);
  LoadDivided("./dat/img/num/4.png", 10, 10, 1, 16, 18, num4_graph);
  LoadDivided("./dat/img/board/status.png", 2, 2, 1, 55, 18, status_graph);
  LoadDivided("./dat/img/num/5.png", 11, 11, 1, 33, 54, num5_graph);
  LoadDivided("./dat/img/num/6.png", 10, 10, 1, 16, 18, num6_graph);
  LoadDivided("./dat/img/char/0.png", 8, 4, 2, 73, 116, char_graph);

  LoadBullets();

  LoadDivided("./dat/img/enemy/hit_effect.png", 5, 5, 1, 140, 140, hit_effect_graph);
  LoadDivided("./dat/img/char/graze.png", 4, 4, 1, 15, 15, graze_graph);
  LoadDivided("./dat/img/back/0/fog.png", 16, 4, 4, 256, 256, fog_graph);
  atari_graph = LoadGraphFile("./dat/img/char/atari.png", 0);

  // Each effect goes to its own se_sound slot; slots not named in kEffects are not touched.
  for (const SoundEffect &e : kEffects) se_sound[e.slot] = LoadSoundFile(e.file, 3, -1);
  // The player's effect volume scales each effect's own level.
  for (const SoundEffect &e : kEffects)
    SetSoundVolume(e.volume * user_settings.effect_volume / 100, se_sound[e.slot]);

  color[COLOR_WHITE] = MakeColor(255, 255, 255);
  color[COLOR_BLACK] = MakeColor(0, 0, 0);
  color[COLOR_RED] = MakeColor(255, 0, 0);
  color[COLOR_GREEN] = MakeColor(0, 255, 0);
  color[COLOR_BLUE] = MakeColor(0, 0, 255);
  color[COLOR_YELLOW] = MakeColor(255, 255, 0);
  color[COLOR_CYAN] = MakeColor(0, 255, 255);
  color[COLOR_MAGENTA] = MakeColor(255, 0, 255);

  // Font handles follow kFonts in order, so font[i] has the face, size and thickness of kFonts[i].
  for (int i = 0; i < FONTS; i++) {
    font[i] = CreateFontToHandle(kFonts[i].face, kFonts[i].size, kFonts[i].thickness, 3, -1, -1, 0, -1, -1);
  }

  LoadExtraPictures();
}

void StartLoadingThread(int *error) {
  *error = 0;
  try {
    // The thread is detached, so nothing joins it; it ends when its own loop stops.
    std::thread(LoadingThread).detach();
  } catch (const std::system_error &e) {
    *error = e.code().value() ? e.code().value() : -1;
  }
}
