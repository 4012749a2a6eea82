// The play field: boss volleys and waves, bullet motion, hits and grazes,
// effects, scenery and the subject board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ferro.h"
#include "field/boss.h"
#include "field/effect.h"
#include "field/hit.h"
#include "field/shot.h"
#include "game.h"
#include "input.h"
#include "play_math.h"
#include "player.h"
#include "session.h"
#include "settings.h"

namespace {

std::vector<const Bullet *> Flying() {
  std::vector<const Bullet *> out;
  for (const Bullet &b : boss_shot.bullet)
    if (b.flag > 0) out.push_back(&b);
  return out;
}

// Distance in degrees between a heading in radians and one in degrees,
// around the circle.
double TurnBetween(double angle, double degrees) {
  double d = std::fmod(std::fabs(angle * 360 / kTwoPi - degrees), 360);
  return std::min(d, 360 - d);
}

double ExpectedSpeed(double phi, int i) {
  const double a = std::pow(std::fabs(std::cos(sf_m * phi / 4)), sf_n2);
  const double b = std::pow(std::fabs(std::sin(sf_m * phi / 4)), sf_n3);
  const double k = std::pow(a + b, 1 / sf_n1);
  return (k != 0 ? 1 / k : 0) + 0.2 + (level / 2 - i) / 3960.0;
}

class FieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(pad_count, 0, sizeof pad_count);
    std::memset(se_flag, 0, sizeof se_flag);
    InitSettings();
    SeedRandom(1234);
    InitNewGame();
    frame_count = 0;
  }
  void TearDown() override { level = 0; }

  // Runs the boss pass with the stage held at the boss's entry frame until
  // it attacks; returns the number of passes.
  int BringBossToAttack() {
    stage_frame = boss.appear_frame;
    int passes = 0;
    while (boss.state != 2 && passes < 1000) {
      BossMain();
      ++frame_count;
      ++passes;
    }
    return passes;
  }

  // A bullet already in flight (cnt 1) at (x, y).
  Bullet &PlaceBullet(double x, double y, double angle, double spd) {
    boss_shot.flag = 1;
    const int k = FindFreeBossBullet();
    Bullet &b = boss_shot.bullet[k];
    b = Bullet{};
    b.flag = 1;
    b.cnt = 1;
    b.knd = 11;
    b.x = x;
    b.y = y;
    b.angle = angle;
    b.spd = spd;
    return b;
  }
};

TEST_F(FieldTest, BossEntersGlidesInAndFiresTheFirstVolley) {
  const int turn = volley_turn, color = volley_color;
  ASSERT_EQ(BringBossToAttack(), 141);
  EXPECT_EQ(boss.flag, 1);
  EXPECT_EQ(boss.pattern, 1);
  EXPECT_EQ(boss.hp_max, 32000);
  EXPECT_EQ(boss_start_request, 1);
  EXPECT_EQ(se_flag[0], 1);
  EXPECT_EQ(volley_color, (color + 1) % 7);
  EXPECT_EQ(boss.gliding, 1);  // first wander target picked with the volley
  // The entry glide ended one step short of (560, 240).
  EXPECT_NEAR(boss.glide_sx, 560, 1);

  const std::vector<const Bullet *> shots = Flying();
  ASSERT_EQ(shots.size(), 3u);
  const int heading[] = {0, 120, 240};
  for (int n = 0; n < 3; ++n) {
    const Bullet &b = *shots[n];
    const double phi = (heading[n] + turn) * kTwoPi / 360;
    EXPECT_LT(TurnBetween(b.angle, heading[n] + turn), 1e-9);
    EXPECT_EQ(b.cnt, 1);  // moved once in the same pass
    EXPECT_EQ(b.knd, 11);
    EXPECT_EQ(b.col, volley_color);
    EXPECT_DOUBLE_EQ(b.spd, ExpectedSpeed(phi, heading[n]));
  }
  EXPECT_EQ(stage_frame, 500);
}

TEST_F(FieldTest, HigherLevelsAddLapsTurnedByHalfASpacing) {
  struct Case {
    int level, ways;
    std::vector<double> degrees;
  } cases[] = {
      {0, 3, {0, 120, 240}},
      {1, 3, {0, 120, 240, 60, 180, 300}},
      {2, 3, {0, 120, 240, 60, 180, 300, 120, 240, 0}},
      {0, 5, {0, 72, 144, 216, 288}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level * 100 + c.ways);
    std::memset(&boss_shot, 0, sizeof boss_shot);
    boss_shot.flag = 1;
    level = c.level;
    volley_ways = c.ways;
    volley_turn = 0;
    sf_m = 4;
    sf_n1 = sf_n2 = sf_n3 = 2;  // a circle: every speed is 1 + 0.2 + ...
    BossVolley(1);
    const std::vector<const Bullet *> shots = Flying();
    ASSERT_EQ(shots.size(), c.degrees.size());
    for (size_t n = 0; n < shots.size(); ++n) {
      EXPECT_LT(TurnBetween(shots[n]->angle, c.degrees[n]), 1e-9) << n;
      EXPECT_EQ(shots[n]->cnt, 0);
    }
  }
}

TEST_F(FieldTest, VolleysStartAtTheScreenEdges) {
  boss_shot.flag = 1;
  level = 5;
  volley_ways = 360;
  BossVolley(1);
  const std::vector<const Bullet *> shots = Flying();
  EXPECT_EQ(shots.size(), 6u * 360);
  for (const Bullet *b : shots) {
    const bool side = (b->x == 650 || b->x == -10) && b->y >= 0 && b->y <= 480;
    const bool edge = (b->y == -10 || b->y == 490) && b->x >= 0 && b->x <= 640;
    ASSERT_TRUE(side || edge) << b->x << "," << b->y;
  }
}

TEST_F(FieldTest, FirstWaveBonusAfter900AttackingFrames) {
  BringBossToAttack();
  int passes = 0;
  while (player.score == 0 && passes < 2000) {
    BossMain();
    ++frame_count;
    ++passes;
  }
  EXPECT_EQ(passes, 900);
  EXPECT_EQ(player.score, 1203);
  EXPECT_EQ(volley_period, 119);
  EXPECT_EQ(volley_ways, 5);
  EXPECT_EQ(boss.time, 599);  // 600, less this pass's move
  EXPECT_EQ(se_flag[12], 1);
}

TEST_F(FieldTest, WaveBonusTightensAndLevelsUp) {
  struct Case {
    const char *name;
    int level, period, ways, score;
    int want_level, want_period, want_ways, want_score;
  } cases[] = {
      {"no level-up", 0, 100, 20, 0, 0, 99, 22, 1020},
      {"level-up halves", 0, 100, 20, 25001 - 1020, 1, 49, 11, 25001},
      {"one short of the threshold", 0, 100, 20, 25000 - 1020, 0, 99, 22, 25000},
      {"level 4 to 5", 4, 50, 10, 999999, 5, 24, 6, 999999 + 80 + 500 + 10},
      {"level 5 is the last", 5, 50, 10, 2000000, 5, 49, 12, 2000000 + 100 + 500 + 10},
      {"period held at 1", 0, 1, 3, 0, 0, 1, 5, 13},
      {"ways held at 360", 0, 50, 359, 0, 0, 49, 360, 500 + 359},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    level = c.level;
    volley_period = c.period;
    volley_ways = c.ways;
    player.score = c.score;
    BossWaveBonus();
    EXPECT_EQ(level, c.want_level);
    EXPECT_EQ(volley_period, c.want_period);
    EXPECT_EQ(volley_ways, c.want_ways);
    EXPECT_EQ(player.score, c.want_score);
    EXPECT_EQ(boss.time, 600);
  }
}

// A bullet of speed 0 is made and freed at once; the next bullet of the
// volley takes its slot, as a search from slot 0 would, so the volley fills
// the pool without a hole.
TEST_F(FieldTest, ABulletOfSpeedZeroLeavesNoHoleInThePool) {
  boss_shot.flag = 1;
  level = 2;
  volley_ways = 360;
  volley_turn = 0;
  // An infinite superformula radius: every speed is 0.2 + (1 - i) / 3960,
  // which is 0 for the 794th bullet (i = 793).
  sf_m = 0;
  sf_n1 = 0;
  sf_n2 = 1;
  sf_n3 = 0;
  BossVolley(1);
  const int fired = 3 * 360;
  for (int k = 0; k < fired - 1; ++k) ASSERT_EQ(boss_shot.bullet[k].flag, 1) << "slot " << k;
  EXPECT_EQ(boss_shot.bullet[fired - 1].flag, 0);
  EXPECT_EQ(Flying().size(), static_cast<size_t>(fired - 1));
  EXPECT_LT(boss_shot.bullet[792].spd, 0.0003);
  EXPECT_LT(boss_shot.bullet[793].spd, 0);  // the 795th bullet, in the freed slot
}

TEST_F(FieldTest, HeldLimitsKeepVolleysFiring) {
  boss_shot.flag = 1;
  volley_period = 0;  // as if reached by many waves
  volley_ways = 1000;
  for (int n = 0; n < 3; ++n) {
    BossVolley(1);
    boss_shot.cnt += 1;
  }
  EXPECT_EQ(Flying().size(), 3u * 360);
}

// Level 5 with the period and the ways at their held limits: a volley of
// 2160 every frame fills the pool, and play goes on.
TEST_F(FieldTest, CrowdedPoolAtTheLimits) {
  BringBossToAttack();
  level = 5;
  volley_period = 2;
  volley_ways = 358;
  player.x = -100000;  // out of every bullet's way
  for (int frame = 0; frame < 250; ++frame) {
    if (frame == 50) boss.time = 0;  // two waves: period and ways reach their limits
    if (frame == 100) boss.time = 0;
    BossMain();
    HitMain();
    ++frame_count;
    ASSERT_GE(volley_period, 1);
    ASSERT_LE(volley_ways, 360);
  }
  EXPECT_EQ(volley_period, 1);
  EXPECT_EQ(volley_ways, 360);
  EXPECT_EQ(level, 5);
  // Full, and every flying bullet inside the widened box.
  int flying = 0;
  for (const Bullet &b : boss_shot.bullet) {
    if (b.flag == 0) continue;
    ++flying;
    ASSERT_TRUE(b.x >= -50 && b.x <= 690 && b.y >= -50 && b.y <= 530) << b.x << "," << b.y;
  }
  EXPECT_GT(flying, 9000);
}

TEST_F(FieldTest, FullPoolSkipsBulletsButNotTheirDraws) {
  auto volley_then_draw = [](bool full) {
    std::memset(&boss_shot, 0, sizeof boss_shot);
    boss_shot.flag = 1;
    if (full)
      for (Bullet &b : boss_shot.bullet) b.flag = 1;
    boss_shot.bullet[BOSS_BULLETS - 1].flag = 0;  // one slot left
    volley_turn = 0;
    volley_ways = 5;
    SeedRandom(99);
    BossVolley(1);
    return RandomUpTo(1000000);
  };
  const int after_full = volley_then_draw(true);
  EXPECT_EQ(boss_shot.bullet[BOSS_BULLETS - 1].flag, 1);  // the last slot took one
  EXPECT_EQ(after_full, volley_then_draw(false));
  EXPECT_EQ(Flying().size(), 5u);
}

TEST_F(FieldTest, WanderTargetsStayInTheRightHalf) {
  for (int n = 0; n < 300; ++n) {
    boss.x = n % 2 ? 400 : 560;
    boss.y = n % 3 ? 80 : 400;
    boss.gliding = 0;
    ASSERT_EQ(BossGlideRandom(400, 80, 560, 400, 40, 30), 0);
    const double tx = boss.glide_sx - boss.glide_vx * boss.glide_frames / 2;
    const double ty = boss.glide_sy - boss.glide_vy * boss.glide_frames / 2;
    ASSERT_GE(tx, 400);
    ASSERT_LE(tx, 560);
    ASSERT_GE(ty, 80);
    ASSERT_LE(ty, 400);
  }
  // No point at that distance lies in the box: the boss stays.
  boss.x = 1000;
  boss.y = 240;
  boss.gliding = 0;
  EXPECT_EQ(BossGlideRandom(400, 80, 560, 400, 40, 30), -1);
  EXPECT_EQ(boss.gliding, 0);
  EXPECT_EQ(boss.x, 1000);
}

TEST_F(FieldTest, GlideDeceleratesToRest) {
  boss.x = 320;
  boss.y = -30;
  BossGlideTo(560, 240, 60);
  double last_step = 1e9;
  for (int t = 0; t < 60; ++t) {
    const double before = boss.x;
    BossGlideStep();
    if (t > 0) {
      EXPECT_LT(boss.x - before, last_step + 1e-12);
      last_step = boss.x - before;
    }
  }
  EXPECT_EQ(boss.gliding, 0);
  EXPECT_NEAR(boss.x, 560 - 240.0 / 3600, 1e-9);  // last step is t = 59
  EXPECT_NEAR(boss.y, 240 - 270.0 / 3600, 1e-9);
}

TEST_F(FieldTest, BulletsLeaveOnlyPastTheWidenedBox) {
  struct Case {
    double x, y, angle, spd;
    bool stays;
  } cases[] = {
      {100, -49.5, -kTwoPi / 4, 0.5, true},   // ends at -50
      {100, -50, -kTwoPi / 4, 0.5, false},    // ends at -50.5
      {689.5, 100, 0, 0.5, true},             // ends at 690
      {690, 100, 0, 0.5, false},
      {100, 529.5, kTwoPi / 4, 0.5, true},    // ends at 530
      {-49.5, 100, kTwoPi / 2, 0.5, true},
      {-50, 100, kTwoPi / 2, 0.5, false},
      {650, 240, kTwoPi / 2, 1, true},        // a volley's start point
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x * 1000 + c.y);
    std::memset(&boss_shot, 0, sizeof boss_shot);
    Bullet &b = PlaceBullet(c.x, c.y, c.angle, c.spd);
    b.cnt = 0;
    MoveBossShots();
    EXPECT_EQ(b.flag != 0, c.stays);
    EXPECT_EQ(b.cnt, 1);
  }
}

TEST(SweptHitTest, FastBulletCannotJumpThePlayer) {
  // Moving +x at 20 a frame: one frame back it was 9 before the player, now
  // 11 past; the samples at -9, -3, +3, +9 find it.
  EXPECT_EQ(CircleHit(111, 100, 100, 100, 6), 0);
  EXPECT_EQ(SweptHit(111, 100, 100, 100, 0, 6, 20, 0), 1);
  // The same path 6 pixels off the line never comes strictly closer than 6.
  EXPECT_EQ(SweptHit(111, 106, 100, 100, 0, 6, 20, 0), 0);
  // Slow objects use the current centre alone, strictly.
  EXPECT_EQ(SweptHit(105.9, 100, 100, 100, 0, 6, 1, 0), 1);
  EXPECT_EQ(SweptHit(106, 100, 100, 100, 0, 6, 1, 0), 0);
  // An absurd speed ends instead of sampling for ever.
  EXPECT_EQ(SweptHit(0, 1e6, 0, 0, 0, 6, 1e300, 0), 0);
}

TEST_F(FieldTest, GrazeDistanceAndRewards) {
  level = 1;
  volley_period = 50;
  volley_ways = 7;
  const int reward = 1 * 20 + 50 + 7;
  struct Case {
    const char *name;
    double distance;
    bool slow, sparks_full;
    int grazes, sparks;
  } cases[] = {
      {"inside", 32.99, false, false, 2, 2},
      {"on the edge", 33, false, false, 0, 0},
      {"slow held", 20, true, false, 1, 1},
      {"sparks full", 20, false, true, 2, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(&boss_shot, 0, sizeof boss_shot);
    for (GrazeSpark &s : graze_spark) s = GrazeSpark{};
    if (c.sparks_full)
      for (GrazeSpark &s : graze_spark) s.flag = 1;
    player.graze = player.score = 0;
    player.x = 200;
    player.y = 200;
    pad_count[config.slow] = c.slow ? 3 : 0;
    se_flag[4] = 0;
    Bullet &b = PlaceBullet(200 + c.distance, 200, kTwoPi / 4, 0.5);
    HitMain();
    EXPECT_EQ(player.graze, c.grazes);
    EXPECT_EQ(player.score, c.grazes * reward);
    EXPECT_EQ(se_flag[4], c.grazes ? 1 : 0);
    int sparks = 0;
    for (const GrazeSpark &s : graze_spark)
      if (s.flag == 1 && !c.sparks_full) {
        ++sparks;
        EXPECT_LE(std::fabs(s.x - b.x), 5);
        EXPECT_LE(std::fabs(s.y - b.y), 5);
        EXPECT_EQ(s.spd, 0.25);
      }
    EXPECT_EQ(sparks, c.sparks);
    // A bullet is grazed once.
    HitMain();
    EXPECT_EQ(player.graze, c.grazes);
  }
}

TEST_F(FieldTest, TouchTakesTheBalloonOnce) {
  player.x = 200;
  player.y = 200;
  Bullet &fresh = PlaceBullet(200, 200, 0, 0.5);
  fresh.cnt = 0;  // fired this frame: no test yet
  HitMain();
  EXPECT_EQ(fresh.flag, 1);
  EXPECT_EQ(player.flag, 0);
  EXPECT_EQ(player.graze, 0);

  Bullet &first = PlaceBullet(201, 200, 0, 0.5);
  player.cnt = 9;
  HitMain();
  EXPECT_EQ(first.flag, 0);
  EXPECT_EQ(player.flag, 1);
  EXPECT_EQ(player.cnt, 0);
  EXPECT_EQ(se_flag[3], 1);
  EXPECT_EQ(player.graze, 2);  // grazed and hit in the same frame

  // Later touches remove the bullet but change nothing else.
  se_flag[3] = 0;
  player.cnt = 1;
  Bullet &second = PlaceBullet(199, 200, 0, 0.5);
  HitMain();
  EXPECT_EQ(second.flag, 0);
  EXPECT_EQ(player.cnt, 1);
  EXPECT_EQ(se_flag[3], 0);
}

TEST_F(FieldTest, SparksMoveWithHalfTheBulletSpeed) {
  graze_spark[3] = {1, 0, 10, 10, 0, 2};
  graze_spark[4] = {0, 0, 10, 10, 0, 2};
  ShotMain();
  EXPECT_DOUBLE_EQ(graze_spark[3].x, 12);
  EXPECT_DOUBLE_EQ(graze_spark[4].x, 10);
}

TEST_F(FieldTest, BulletKindsOnlyBetweenSettingsAndPlay) {
  InitSettings();
  EXPECT_EQ(bullet_kind[0].radius, 17);
  EXPECT_EQ(bullet_kind[6].height, 48);
  EXPECT_EQ(bullet_kind[12].flag, 1);
  InitNewGame();
  for (const BulletKind &k : bullet_kind) EXPECT_EQ(k.width + k.radius, 0);
}

int CountEffects(int knd) {
  int n = 0;
  for (const Effect &e : effect)
    if (e.flag > 0 && e.knd == knd) ++n;
  return n;
}

// Also when the sparkle takes a slot an earlier effect left with a high
// count.
TEST_F(FieldTest, ATouchMakesOneSparkleLiving12Frames) {
  effect[0].cnt = 50;
  effect[0].knd = EFFECT_HIT_SPARKLE;
  player.flag = 1;  // touched in this frame's hit pass
  player.cnt = 0;
  int started = 0, alive_frames = 0;
  for (int frame = 0; frame < 40; ++frame) {
    if (frame > 0) CharCalc();
    const int before = CountEffects(EFFECT_HIT_SPARKLE);
    EffectMain();
    const int after = CountEffects(EFFECT_HIT_SPARKLE);
    if (after > before) started += after - before;
    if (after > 0) ++alive_frames;
  }
  EXPECT_EQ(started, 1);
  EXPECT_EQ(alive_frames, 12);
}

// The player leaves one afterimage a pass, the boss one more only while it
// is present: before it enters it sits at (0, 0), where an afterimage would
// show a faint boss in the corner.
TEST_F(FieldTest, AfterimagesLive18PassesEachAndNeedTheBoss) {
  const struct {
    int boss_flag, live;
  } cases[] = {{0, 18}, {1, 36}};
  const int saved_graph = boss_graph;
  boss_graph = 0x7123;  // told apart from the player's pictures
  for (const auto &c : cases) {
    SCOPED_TRACE(c.boss_flag);
    std::memset(effect, 0, sizeof effect);
    boss.flag = c.boss_flag;
    boss.x = c.boss_flag ? 560 : 0;
    boss.y = c.boss_flag ? 240 : 0;
    config.effect_on = 1;
    for (int frame = 0; frame < 100; ++frame) EffectMain();
    // Each shown at opacity 50, 47, ... 2 and ended in the pass after: 18
    // passes alive.
    EXPECT_EQ(CountEffects(EFFECT_AFTERIMAGE), c.live);
    for (const Effect &e : effect)
      if (e.flag > 0 && e.knd == EFFECT_AFTERIMAGE) {
        EXPECT_GE(e.brt, 0);
        EXPECT_LE(e.brt, 50);
        if (e.img == boss_graph) {
          EXPECT_EQ(e.x, 560);
        }
      }
    config.effect_on = 0;
    for (int frame = 0; frame < 20; ++frame) EffectMain();
    EXPECT_EQ(CountEffects(EFFECT_AFTERIMAGE), 0);
  }
  boss_graph = saved_graph;
}

TEST_F(FieldTest, BossStartGlowRunsItsCourse) {
  config.effect_on = 0;
  boss_start_request = 1;
  EffectMain();
  EXPECT_EQ(boss_start_request, 0);
  ASSERT_EQ(CountEffects(EFFECT_BOSS_GLOW), 1);
  double peak = 0;
  int frames = 1;
  while (CountEffects(EFFECT_BOSS_GLOW) && frames < 200) {
    EffectMain();
    for (const Effect &e : effect)
      if (e.flag > 0 && e.knd == EFFECT_BOSS_GLOW) peak = std::max(peak, e.brt);
    ++frames;
  }
  EXPECT_EQ(frames, 101);
  EXPECT_EQ(peak, 250);
}

TEST_F(FieldTest, CryTextsOnlyAfterTheBalloonFogAlways) {
  config.effect_on = 0;
  auto count = [](auto &table) {
    int n = 0;
    for (auto &r : table) n += r.flag == 1;
    return n;
  };
  for (int frame = 0; frame < 600; ++frame) EffectMain();
  EXPECT_EQ(count(cloud_text), 0);
  EXPECT_GT(count(cloud_fog), 40);
  player.balloon = 0;
  for (int frame = 0; frame < 600; ++frame) EffectMain();
  EXPECT_GT(count(cloud_text), 0);
  for (const CloudText &t : cloud_text)
    if (t.flag == 1) {
      EXPECT_GE(t.x, 640);
      EXPECT_LE(t.x, 840);
      EXPECT_GE(t.spd, 2);
    }
}

TEST_F(FieldTest, SceneryDriftsLeft) {
  cloud_text[0] = {1, 0, 700, 100, 3, 2.5};
  CloudFog &f = cloud_fog[4999];
  f = CloudFog{};
  f.flag = 1;
  f.x = 1000;
  f.y = 100;
  f.amp = 1;
  f.phase = 0.5;
  f.base = 1;
  f.spd = 3;
  f.cnt = 100;
  CalcMain();
  EXPECT_DOUBLE_EQ(cloud_text[0].x, 697.5);
  EXPECT_DOUBLE_EQ(f.x, 997);
  EXPECT_DOUBLE_EQ(f.y, 100 + std::sin(2.5));
  EXPECT_DOUBLE_EQ(f.scale, (std::sin(5.0) + 1) * 0.14 / 2 + 1);
}

TEST_F(FieldTest, SubjectBoardShowsOnceAtStageFrame200) {
  int first = 0, last = 0, peak = 0;
  for (stage_frame = 1; stage_frame < 700; ++stage_frame) {
    CalcMain();
    if (board_subject.active > 0) {
      if (!first) first = stage_frame;
      last = stage_frame;
      peak = std::max(peak, board_subject.alpha);
    }
  }
  EXPECT_EQ(first, 200);
  EXPECT_EQ(last, 200 + 384);  // released in the pass its counter passes 384
  EXPECT_EQ(peak, 256);
  EXPECT_EQ(board_subject.active, 0);
  EXPECT_EQ(board_subject.alpha, 0);
}

}  // namespace
