// draw.cpp - the play screen, drawn back to front from the play field's
// tables, with the animation counters and retirements the drawing owns.
#include "draw.h"

#include <cmath>

#include "ferro.h"
#include "field/boss.h"
#include "field/effect.h"
#include "field/hit.h"
#include "game.h"
#include "input.h"
#include "play_math.h"
#include "player.h"
#include "resources.h"

namespace {

constexpr double kQuarterTurn = 1.5707963267949;

const char *const kCryNamed = "蓮「ゆずうううううううううううううううううん」";
const char *const kCry = "ゆずううううううううううううううううううううううううううん";

// sin(p mod n x k): k is 2 pi / n to the digits the motion was tuned with.
double Wave(int p, int n, double k) { return std::sin((p % n) * k); }

// One turn every `period` frames.
double Turn(int t, int period) { return kTwoPi * (t % period) / period; }

// Besides drawing the background, fog and cloud text, this pass advances each entry's cnt. It
// retires fog once x passes -1500 and text once x passes -2000. Nothing here moves the x
// positions.
void DrawScenery() {
  SetDrawClipArea(0, 0, 640, 480);
  DrawSprite(0, 0, back_graph, 0);
  for (CloudFog &f : cloud_fog) {
    if (f.flag != 1) continue;
    SetBlendMode(1, 6);
    DrawSpriteF(f.x, f.y, f.scale, f.ang, fog_graph[f.knd & 15], 1, 0);
    SetBlendMode(0, 0);
    f.cnt++;
    if (f.x < -1500) f.flag = 0;
  }
  for (CloudText &c : cloud_text) {
    if (c.flag != 1) continue;
    const char *text;
    int colour;
    if (c.line == 1.0) {
      text = kCryNamed;
      colour = color[COLOR_BLUE];
    } else {
      text = kCry;
      colour = (static_cast<long long>(c.line) % 2 == 0) ? color[COLOR_GREEN] : color[COLOR_WHITE];
    }
    DrawTextFormatWithFont(static_cast<int>(c.x), static_cast<int>(c.y), colour, font[4], "%s", text);
    c.cnt++;
    if (c.x < -2000) c.flag = 0;
  }
  SetDrawClipArea(0, 0, 640, 480);
}

void DrawEffects(int knd) {
  for (const Effect &e : effect) {
    if (e.flag <= 0 || e.knd != knd) continue;
    if (e.eff == 1) SetBlendMode(2, static_cast<int>(e.brt));
    if (e.eff == 2) SetBlendMode(1, static_cast<int>(e.brt));
    if (e.eff == 5) SetSamplingMode(1);
    // Afterimages are mirrored while player.dir is 1, matching the player sprite, which DrawMain
    // turns by player.dir.
    const int turn = (player.dir == 1 && knd == EFFECT_AFTERIMAGE) ? 1 : 0;
    DrawSpriteF(e.x, e.y, e.r, e.ang, e.img, 1, turn);
    if (e.eff == 1 || e.eff == 2) SetBlendMode(0, 0);
    if (knd == EFFECT_BOSS_GLOW) SetSamplingMode(0);
  }
}

// Every Wave term takes t modulo its period first, so each motion repeats exactly: Wave(t, 120,
// 0.05236) makes one full swing in 120 frames, since 0.05236 is about 2 pi / 120. The
// aura_graph[1] copy sits at a third of the boss position plus (280, 220); a boss at x 560 puts it
// at about 466.7.
void DrawBossAura(int t) {
  const double bx = boss.disp_x, by = boss.disp_y;
  const double deg = 0.017453292519943334;
  SetBlendMode(1, 150);
  DrawSpriteF(bx, by, (Wave(t, 360, deg) * 0.05 + 0.4) * 3, Turn(t, 580), aura_graph[0], 1, 0);
  DrawSpriteF(bx / 3 + 280, by / 3 + 220, Wave(t, 360, deg) * 0.07 + 1, 0, aura_graph[1], 1, 0);
  DrawSpriteF(Wave(t, 153, 0.04106657063516079) * 60 + bx, Wave(t, 120, 0.05235987755983) * 80 + by,
              Wave(t, 120, 0.05235987755983) * 0.05 + 0.4, Turn(t, 30), aura_graph[2], 1, 0);
  DrawSpriteF(Wave(t + 20, 200, 0.031415926535898) * 60 + bx, Wave(t + 20, 177, 0.03549822207446102) * 80 + by,
              Wave(t, 120, 0.05235987755983) * 0.05 + 0.3, Turn(t, 35), aura_graph[2], 1, 0);
  // The last aura_graph[2] copy is drawn after the reset, without the blend mode 1 at 150 used for
  // the three before it.
  SetBlendMode(0, 0);
  DrawSpriteF(Wave(t + 40, 230, 0.027318196987737395) * 60 + bx, Wave(t + 40, 189, 0.03324436670465397) * 80 + by,
              Wave(t, 120, 0.05235987755983) * 0.05 + 0.6, Turn(t, 40), aura_graph[2], 1, 0);
}

void DrawBulletsAndSparks(int t) {
  SetSamplingMode(1);
  if (boss_shot.flag > 0) {
    for (const Bullet &b : boss_shot.bullet) {
      if (b.flag == 0) continue;
      if (b.eff == 1) SetBlendMode(2, 255);
      // A kind or colour outside the tables falls back to 0, so bullet_graph is never indexed out
      // of bounds.
      const int kind = (b.knd >= 0 && b.knd < BULLET_KINDS) ? b.knd : 0;
      const int col = (b.col >= 0 && b.col < BULLET_COLORS) ? b.col : 0;
      // The quarter turn added to the heading draws each bullet picture rotated 90 degrees from
      // its travel angle.
      DrawSpriteF(b.x, b.y, 1.0, b.angle + kQuarterTurn, bullet_graph[kind][col], 1, 0);
      if (b.eff == 1) SetBlendMode(0, 0);
    }
  }
  SetSamplingMode(0);
  for (GrazeSpark &s : graze_spark) {
    if (s.flag != 1) continue;
    // (cnt / 2) & 3 steps through frames 0,0,1,1,2,2,3,3. The spark is retired when cnt reaches 8,
    // so each spark shows for eight draws.
    DrawSpriteF(s.x, s.y, 2.5, s.angle, graze_graph[(s.cnt / 2) & 3], 1, 0);
    s.cnt++;
    if (s.cnt == 8) s.flag = 0;
  }
  DrawSpriteF(player.x, player.y, 1.0, Turn(t, 120), atari_graph, 1, 0);
}

void DrawBoard() {
  DrawGraphAt(0, 0, frame_upper_graph, 1);
  DrawGraphAt(0, 380, frame_lower_graph, 1);
  DrawGraphRotated(30, 8, 1.0, 0.0, status_graph[1], 1, 0);
  // Nine digits are drawn right to left from x 140, lowest digit first, with leading zeros: score
  // 1234 shows as 000001234. Digits beyond nine places are not shown.
  unsigned s = static_cast<unsigned>(player.score);
  for (int i = 0; i < 9; i++) {
    DrawGraphRotated(140 - 15 * i, 26, 1.0, 0.0, num2_graph[s % 10], 1, 0);
    s /= 10;
  }
}

}  // namespace

// Both sprite draws add dx and dy to the position. DrawSprite truncates the sum to whole pixels,
// while DrawSpriteF keeps fractions as float.
void DrawSprite(double x, double y, int handle, int trans) {
  DrawGraphAt(static_cast<int>(x + dx), static_cast<int>(y + dy), handle, trans);
}

void DrawSpriteF(double x, double y, double scale, double angle, int handle, int trans, int turn) {
  const float fx = static_cast<float>(x + dx);
  const float fy = static_cast<float>(y + dy);
  DrawGraphRotatedF(fx, fy, scale, angle, handle, trans, turn);
}

void graph_boss() {
  if (boss.flag == 0) return;
  DrawSpriteF(boss.x, boss.y, 1.0, 0.0, boss_graph, 1, 0);
  // Hit points are only divided by once the boss attacks; an attacking boss
  // without them is a real fault worth showing.
  if (boss.hp_max == 0 && boss_shot.flag > 0) PrintScreenLog("graph_boss内0割り\n");
}

// 1000 / fps_average is printed rounded with no decimals, so 16.7 shows as 60fps. An average of 0
// prints nothing rather than dividing by it.
void DrawFps(int x, int y) {
  if (fps_average != 0) DrawTextFormat(x, y, color[COLOR_WHITE], "%02.0ffps", 1000.0 / fps_average);
}

// The call order sets the layering, back to front. Because DrawScenery and DrawBulletsAndSparks
// advance counters and retire entries, calling this twice in one frame would age fog, cloud text
// and graze sparks twice.
void DrawMain() {
  const int t = frame_count;
  DrawScenery();
  DrawEffects(EFFECT_HIT_SPARKLE);
  if (boss.flag != 0) DrawBossAura(t);
  if (config.effect_on == 1) DrawEffects(EFFECT_AFTERIMAGE);
  graph_boss();
  // Only the low three bits of player.img pick among the eight char_graph frames.
  DrawSpriteF(player.x, player.y, 1.0, 0.0, char_graph[player.img & 7], 1, player.dir);
  DrawBulletsAndSparks(t);
  DrawEffects(EFFECT_BOSS_GLOW);
  if (board_subject.active > 0) {
    SetBlendMode(1, board_subject.alpha);
    DrawSprite(120, 10, board_subject.graph, 1);
    SetBlendMode(0, 0);
  }
  DrawBoard();
  DrawFps(583, 465);
}
