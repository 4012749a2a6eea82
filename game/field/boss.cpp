// boss.cpp - the boss, its bullet pool and its volleys.
#include "field/boss.h"

#include <cmath>
#include <cstring>

#include "ferro.h"
#include "field/effect.h"
#include "game.h"
#include "play_math.h"
#include "player.h"
#include "settings.h"

Boss boss;
BossShotPool boss_shot;
int boss_graph;

int volley_period;
int volley_ways;
int volley_color;
int volley_knd;
int volley_turn;
int volley_step;
double sf_m, sf_n1, sf_n2, sf_n3;

int level;

namespace {

constexpr int kBossHpTable[BOSS_HP_TABLE_SIZE] = {1000, 32000, 1000, 1000, 1000};

// Score at which each level is left for the next one; level 5 is the last.
constexpr int kLevelThreshold[MAX_LEVEL] = {25001, 75001, 225001, 525001, 1000000};

// A period below 1 frame or more than 360 ways would make the volley
// arithmetic divide by zero; play goes on with the period held at 1 and the
// ways at 360.
constexpr int kMinPeriod = 1;
constexpr int kMaxWays = 360;

int HeldPeriod(int period) { return period < kMinPeriod ? kMinPeriod : period; }
int HeldWays(int ways) { return ways < 1 ? 1 : ways > kMaxWays ? kMaxWays : ways; }

void NoPattern(int) {}

void ClearBossShots() { std::memset(&boss_shot, 0, sizeof boss_shot); }

void DrawSpeedCurve() {
  sf_m = RandInt(16000) / 1000;
  sf_n1 = RandInt(100000) / 1000;
  sf_n2 = RandInt(100000) / 1000;
  sf_n3 = RandInt(100000) / 1000;
}

// Bullet speed along heading phi: the inverse radius of the superformula.
double VolleySpeed(double phi, int i) {
  const double a = std::pow(std::fabs(std::cos(sf_m * phi / 4)), sf_n2);
  const double b = std::pow(std::fabs(std::sin(sf_m * phi / 4)), sf_n3);
  const double k = std::pow(a + b, 1 / sf_n1);
  const double s = k != 0 ? 1 / k : 0;
  return s + 0.2 + (level / 2 - i) / 3960.0;
}

void FireVolley(int d) {
  se_flag[0] = 1;
  volley_color = (volley_color + 1) % 7;

  const int ways = HeldWays(volley_ways);
  const int spacing = 360 / ways;
  const int last = level * 360 + 359;
  // Each search goes on from the previous find instead of from 0, which
  // would cost quadratic time for a big volley into a crowded pool. The
  // lowest free slot never moves back during a volley except where a bullet
  // of speed 0 frees the slot it just took, so the next search starts at
  // that slot again: the same slots as a search from 0 every time.
  int search_from = 0;
  for (int i = 0; i <= last; i += spacing) {
    // Every further lap is turned by half a spacing.
    const double degrees = i + (i / 360) * (360.0 / ways / 2) + volley_turn;
    const double phi = degrees * kTwoPi / 360;
    const double speed = VolleySpeed(phi, i);

    double sx, sy;
    switch (RandomUpTo(3)) {
      case 1: sx = 650; sy = RandomUpTo(480); break;
      case 2: sx = -10; sy = RandomUpTo(480); break;
      case 3: sx = RandomUpTo(640); sy = -10; break;
      default: sx = RandomUpTo(640); sy = 490; break;
    }

    const int k = FindFreeBossBullet(search_from);
    if (k < 0) {
      search_from = BOSS_BULLETS;
      continue;  // pool full: the draws above are still made
    }
    Bullet &b = boss_shot.bullet[k];
    b.col = volley_color;
    b.x = sx;
    b.y = sy;
    b.grazed = 0;
    b.knd = volley_knd;
    b.angle = phi + d * kTwoPi;
    b.flag = 1;
    b.cnt = 0;
    b.spd = speed;
    if (speed == 0) b.flag = 0;
    if (speed < 0) b.angle *= 180;
    b.state = 0;
    search_from = b.flag ? k + 1 : k;
  }

  volley_turn += volley_step;
  if (volley_turn > 359) volley_turn -= 360;
}

}  // namespace

void (*const boss_pattern[BOSS_PATTERNS])(int) = {NoPattern, BossVolley, BossVolley,
                                                  NoPattern, NoPattern, NoPattern};

void InitBoss() {
  boss = Boss{};
  ClearBossShots();
  boss.appear_frame2 = 9999;
  boss.appear_frame = 500;
  std::memcpy(boss.boss_hp_table, kBossHpTable, sizeof kBossHpTable);

  volley_period = HeldPeriod(120 - title.param1);
  volley_ways = HeldWays(2 * title.param2 + 1);
  volley_color = RandomUpTo(9);
  volley_knd = 11;
  volley_turn = 0;
  volley_step = RandomUpTo(359);
  DrawSpeedCurve();
}

void BossMain() {
  if ((stage_frame == boss.appear_frame2 || stage_frame == boss.appear_frame) && boss.flag == 0)
    BossEnter(0);
  if (boss.flag == 0) return;

  boss.disp_x = boss.x;
  boss.disp_y = boss.y + 10 * std::sin((frame_count % 130) * 0.04833219467061231);
  if (boss.gliding) BossGlideStep();
  if (boss.time <= 0) BossWaveBonus();
  if (boss.state == 1) {
    boss.entry_cnt += 1;
    if (boss.entry_cnt > 140) BossStartAttack();
  }
  if (boss.state == 2) {
    if (boss.pattern >= 0 && boss.pattern < BOSS_PATTERNS) boss_pattern[boss.pattern](boss.pattern);
    MoveBossShots();
  }
  boss.cnt += 1;
}

void BossEnter(int keep) {
  if (keep == 0) {
    boss.x = 320;
    boss.y = -30;
    if (stage_frame == boss.appear_frame2) boss.pattern = -1;
  }
  boss.flag = 1;
  boss.time = 900;
  boss.state = 1;
  boss.cnt = 0;
  boss.pattern += 1;
  boss.entry_cnt = 0;
  ClearBossShots();
  BossGlideTo(560, 240, 60);
  se_flag[15] = 1;
}

void BossStartAttack() {
  ClearBossShots();
  boss_shot.flag = 1;
  boss.entry_cnt = 0;
  boss.state = 2;
  const bool known = boss.pattern >= 0 && boss.pattern < BOSS_HP_TABLE_SIZE;
  boss.hp = boss.hp_max = known ? boss.boss_hp_table[boss.pattern] : 0;
  boss_start_request = 1;
  se_flag[16] = 1;
}

void BossVolley(int) {
  const int period = HeldPeriod(volley_period);
  const int r = title.param0;
  const int rhythm = 200 - r > 0 ? 200 - r : 1;
  const int d = boss_shot.cnt % (period * 100);

  if (d % rhythm == 0) {
    const int f = RandomUpTo(r / 2);
    const int dist = r / 2 + RandomUpTo(r / 2);
    BossGlideRandom(400, 80, 560, 400, dist, (101 - r) / 2 + f);
  }
  if (d % period == 0) FireVolley(d);
}

void MoveBossShots() {
  boss.time -= 1;
  if (boss.time < 0) boss.hp = 0;
  for (Bullet &b : boss_shot.bullet) {
    if (b.flag <= 0) continue;
    b.x += std::cos(b.angle) * b.spd;
    b.y += std::sin(b.angle) * b.spd;
    b.cnt += 1;
    if (b.till < b.cnt && (b.x < -50 || b.x > 690 || b.y < -50 || b.y > 530)) b.flag = 0;
  }
  boss_shot.cnt += 1;
}

void BossGlideTo(double tx, double ty, int n) {
  if (n < 1) n = 1;
  boss.gliding = 1;
  boss.glide_cnt = 0;
  boss.glide_frames = n;
  const double dist_x = boss.x - tx, dist_y = boss.y - ty;
  boss.glide_vx = 2 * dist_x / n;
  boss.glide_ax = 2 * dist_x / (static_cast<double>(n) * n);
  boss.glide_sx = boss.x;
  boss.glide_vy = 2 * dist_y / n;
  boss.glide_ay = 2 * dist_y / (static_cast<double>(n) * n);
  boss.glide_sy = boss.y;
}

void BossGlideStep() {
  const double t = boss.glide_cnt;
  boss.x = boss.glide_sx - (boss.glide_vx * t - boss.glide_ax * t * t / 2);
  boss.y = boss.glide_sy - (boss.glide_vy * t - boss.glide_ay * t * t / 2);
  boss.glide_cnt += 1;
  if (boss.glide_cnt >= boss.glide_frames) boss.gliding = 0;
}

int BossGlideRandom(double x1, double y1, double x2, double y2, double dist, int n) {
  for (int tries = 0; tries < 1000; ++tries) {
    const double a = rang(kPi);
    const double tx = boss.x + std::cos(a) * dist;
    const double ty = boss.y + std::sin(a) * dist;
    if (x1 <= tx && tx <= x2 && y1 <= ty && ty <= y2) {
      BossGlideTo(tx, ty, n);
      return 0;
    }
  }
  return -1;
}

int BossFlag() { return boss.flag; }

int FindFreeBossBullet(int from) {
  for (int i = from < 0 ? 0 : from; i < BOSS_BULLETS; ++i)
    if (boss_shot.bullet[i].flag == 0) return i;
  return -1;
}

void BossWaveBonus() {
  se_flag[12] = 1;
  player.score += level * 20 + volley_period * 10 + volley_ways;
  boss.time = 600;
  volley_period -= 1;
  volley_ways += 2;
  if (level < MAX_LEVEL && player.score >= kLevelThreshold[level]) {
    level += 1;
    volley_period /= 2;
    volley_ways /= 2;
  }
  volley_period = HeldPeriod(volley_period);
  volley_ways = HeldWays(volley_ways);
  DrawSpeedCurve();
}
