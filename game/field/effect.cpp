// effect.cpp - short-lived pictures of play and the moving scenery.
#include "field/effect.h"

#include <cmath>
#include <cstring>

#include "ferro.h"
#include "field/boss.h"
#include "game.h"
#include "input.h"
#include "play_math.h"
#include "player.h"

Effect effect[EFFECTS];
CloudText cloud_text[CLOUD_TEXTS];
CloudFog cloud_fog[CLOUD_FOGS];
BoardSubject board_subject;
int subject_frame;
double dx, dy;
int boss_start_request;
int hit_effect_graph[HIT_EFFECT_CELLS];
int boss_glow_graph;

namespace {

template <typename Record, int N>
int FindFree(const Record (&table)[N]) {
  for (int i = 0; i < N; ++i)
    if (table[i].flag == 0) return i;
  return -1;
}

// A new fog piece; x is drawn by the caller's rule, between the other draws.
template <typename X>
void StartFog(CloudFog &f, X draw_x) {
  f.flag = 1;
  f.knd = RandomUpTo(15);
  f.phase = RandInt(50);
  f.amp = RandInt(10) / 10;
  f.base = f.scale = RandInt(150) / 100 + 0.9;
  f.x = draw_x();
  f.y = RandInt(480);
  f.ang = RandInt(360) * kDegree;
  f.spd = RandInt(50000) / 40000 + 2;
}

// Advances one effect; false once it has ended.
bool StepEffect(Effect &e) {
  switch (e.knd) {
    case EFFECT_HIT_SPARKLE:
      if (e.cnt > 5) e.brt -= 42;
      e.r += 0.12;
      e.cnt += 1;
      return e.cnt <= 11 && player.flag == 1;
    case EFFECT_BOSS_GLOW:
      if (0 <= e.cnt && e.cnt < 50) e.brt += 5;
      if (50 <= e.cnt && e.cnt < 100) e.brt -= 5;
      e.r += 0.013000000000000001;
      e.cnt += 1;
      return e.cnt < 100;
    case EFFECT_AFTERIMAGE:
      e.brt = 50 - e.cnt * 3;
      if (e.brt < 0) {
        e.brt = 0;
        return false;
      }
      e.cnt += 1;
      return true;
    default:
      return true;
  }
}

// An afterimage: a fading copy of a picture at (x, y).
void StartAfterimage(double x, double y, int graph) {
  const int k = FindFreeEffect();
  if (k < 0) return;
  Effect &e = effect[k];
  e.flag = 1;
  e.knd = EFFECT_AFTERIMAGE;
  e.cnt = 0;
  e.eff = 2;
  e.r = 1.0;
  e.ang = 0;
  e.spd = 0;
  e.mvang = 0;
  e.brt = 0;
  e.x = x;
  e.y = y;
  e.img = graph;
}

void SpawnScenery() {
  if (player.balloon <= 0 && RandomUpTo(10) == 0) {
    const int k = FindFreeCloudText();
    if (k >= 0) {
      CloudText &t = cloud_text[k];
      t.flag = 1;
      t.cnt = 0;
      t.line = RandInt(50);
      t.x = RandInt(200) + 640;
      t.y = RandInt(480);
      t.spd = RandInt(100000) / 15000 + 2;
    }
  }
  if (RandomUpTo(10) == 0) {
    const int k = FindFreeCloudFog();
    if (k >= 0) StartFog(cloud_fog[k], [] { return 1000.0; });
  }
}

void StartHitSparkle() {
  const int k = FindFreeEffect();
  if (k < 0) return;
  Effect &e = effect[k];
  e.flag = 1;
  // A reused slot keeps its old count otherwise, and the sparkle would end
  // at once instead of living its 12 frames.
  e.cnt = 0;
  e.knd = EFFECT_HIT_SPARKLE;
  e.brt = 255;
  e.ang = rang(kPi);
  e.spd = 0;
  e.r = 0;
  e.eff = 2;
  e.img = hit_effect_graph[RandomUpTo(HIT_EFFECT_CELLS - 1)];
  e.x = player.x;
  e.y = player.y;
}

void StartBossGlow() {
  const int k = FindFreeEffect();
  if (k < 0) return;
  Effect &e = effect[k];
  e.flag = 1;
  e.knd = EFFECT_BOSS_GLOW;
  e.cnt = 0;
  e.r = 0.5;
  e.eff = 2;
  e.ang = 0;
  e.spd = 0;
  e.mvang = 0;
  e.brt = 0;
  e.x = 320;
  e.y = 240;
  e.img = boss_glow_graph;
}

void StepSubjectBoard() {
  BoardSubject &b = board_subject;
  // A stage frame that stays on the subject frame must not load it again.
  if (stage_frame == subject_frame && b.active == 0) {
    b.active = 1;
    b.graph = LoadGraphFile("./dat/img/board/subject0.png", 0);
  }
  if (b.active == 0) return;
  if (b.cnt < 128) b.alpha += 2;
  if (b.cnt > 256) b.alpha -= 2;
  if (b.cnt > 384) {
    b.cnt = 0;
    b.alpha = 0;
    b.active = 0;
    ReleaseGraph(b.graph, 0);
  } else {
    b.cnt += 1;
  }
}

}  // namespace

int FindFreeEffect() { return FindFree(effect); }
int FindFreeCloudText() { return FindFree(cloud_text); }
int FindFreeCloudFog() { return FindFree(cloud_fog); }

void ClearEffects() {
  // A game restarted while the subject board shows would otherwise keep its
  // picture for the rest of the run.
  if (board_subject.active > 0) ReleaseGraph(board_subject.graph, 0);
  board_subject = BoardSubject{};
  std::memset(effect, 0, sizeof effect);
  std::memset(cloud_text, 0, sizeof cloud_text);
  std::memset(cloud_fog, 0, sizeof cloud_fog);
  boss_start_request = 0;
}

void PlaceStartFogs() {
  for (int n = 0; n < START_FOGS; ++n) {
    const int k = FindFreeCloudFog();
    if (k < 0) return;
    StartFog(cloud_fog[k], [] { return RandInt(1000); });
  }
}

void EffectMain() {
  for (Effect &e : effect)
    if (e.flag > 0 && !StepEffect(e)) e.flag = 0;

  SpawnScenery();

  if (player.flag == 1 && player.cnt % 2 == 0) StartHitSparkle();

  if (config.effect_on == 1) {
    StartAfterimage(player.x, player.y, char_graph[player.img & 7]);
    // Before the boss enters it sits at (0, 0): an afterimage there would
    // show a faint boss in the corner.
    if (boss.flag != 0) StartAfterimage(boss.x, boss.y, boss_graph);
  }

  if (boss_start_request) {
    boss_start_request = 0;
    StartBossGlow();
  }
}

void CalcMain() {
  StepSubjectBoard();

  for (CloudText &t : cloud_text)
    if (t.flag == 1) t.x -= t.spd;
  for (CloudFog &f : cloud_fog) {
    if (f.flag != 1) continue;
    f.x -= f.spd;
    f.y += std::sin(f.cnt / 50.0 + f.phase) * f.amp;
    f.scale = (std::sin(f.cnt / 20.0) + 1) * 0.14 / 2 + f.base;
  }
}
