// Player physics, pictures, random helpers and the start of a new game.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ferro.h"
#include "field/boss.h"
#include "field/effect.h"
#include "field/shot.h"
#include "field/story.h"
#include "game.h"
#include "input.h"
#include "platform/headless.h"
#include "play_math.h"
#include "player.h"
#include "session.h"
#include "settings.h"

namespace {

// Any index such as config.rise works here: 7 marks the button as held for the player code and 0
// releases it.
void Hold(int index, bool held) { pad_count[index] = held ? 7 : 0; }

// Clears every button, so nothing held in one test or case carries into the next.
void ReleaseAll() { std::memset(pad_count, 0, sizeof pad_count); }

// One play frame of the player alone; true once she has fallen out.
bool Step() {
  // CharCalc runs first, so the velocity that CharMove applies already includes this frame's
  // buttons.
  CharCalc();
  return CharMove();
}

class PlayerTest : public ::testing::Test {
 protected:
  // Each test starts from a fresh game in play state with no button held, and InitNewGame places
  // her at (80, 240) at rest.
  void SetUp() override {
    ReleaseAll();
    InitSettings();
    InitNewGame();
    func_state = STATE_PLAY;
  }
};

// With no input only gravity acts, adding 0.015 to vy each frame, so after n frames y = 240 +
// 0.015·n(n+1)/2.
TEST_F(PlayerTest, FallsOutAndEndsTheGameWithoutInput) {
  int below_screen = 0, gone = 0;
  for (int frame = 1; frame <= 500 && gone == 0; ++frame) {
    const bool over = Step();
    // Frame 171 is the first past 460, giving about 460.6, while frame 170 gives about 458.0.
    if (below_screen == 0 && player.y > 460) {
      below_screen = frame;
      EXPECT_EQ(player.balloon, 0);
    }
    if (over) gone = frame;
  }
  // At frame 403, y is about 1461.1 and at frame 402 it is about 1455.1, so Step first reports her
  // gone just past 1460.
  EXPECT_EQ(below_screen, 171);
  EXPECT_EQ(gone, 403);
  EXPECT_GT(player.y, 1460);
}

// Held rise gives a net -0.025 a frame from rest (0.04 up against 0.015 down), so once the ceiling
// has zeroed vy every later move upward is refused and y stays within 0.025 of 20.
TEST_F(PlayerTest, RisingStopsUnderTheCeiling) {
  Hold(config.rise, true);
  for (int frame = 0; frame < 400; ++frame) Step();
  const double top = player.y;
  EXPECT_GE(top, 20.0);
  EXPECT_LT(top, 20.025);
  for (int frame = 0; frame < 30; ++frame) {
    Step();
    EXPECT_EQ(player_v.vy, 0.0);
    EXPECT_EQ(player.y, top);
    EXPECT_EQ(player.rising, 1);
  }
}

TEST_F(PlayerTest, OneFrameOfEachControl) {
  const double root2 = std::sqrt(2.0);
  // The expected values follow one rule. A side key moves 0.04 less 0.01 drag, and rise moves 0.04
  // against 0.015 gravity. When a side key and rise are held together, both nets are divided by
  // √2. Left gives dir 1, while right or no key gives dir 0.
  struct Case {
    const char *name;
    bool left, right, rise;
    double x, y;  // after one frame from (80, 240) at rest
    int dir, rising;
  } cases[] = {
      {"none", false, false, false, 80, 240 + 0.015, 0, 0},
      {"left", true, false, false, 80 + (-0.04 + 0.01), 240 + 0.015, 1, 0},
      {"right", false, true, false, 80 + (0.04 - 0.01), 240 + 0.015, 0, 0},
      {"both sides: left wins", true, true, false, 80 + (-0.04 + 0.01), 240 + 0.015, 1, 0},
      {"rise", false, false, true, 80, 240 + (-0.04 + 0.015), 0, 1},
      {"left and rise", true, false, true, 80 + (-0.04 + 0.01) / root2,
       240 + (-0.04 + 0.015) / root2, 1, 1},
      {"right and rise", false, true, true, 80 + (0.04 - 0.01) / root2,
       240 + (-0.04 + 0.015) / root2, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new game, and ReleaseAll drops the previous case's buttons before
    // this case's are set.
    InitNewGame();
    ReleaseAll();
    Hold(config.left, c.left);
    Hold(config.right, c.right);
    Hold(config.rise, c.rise);
    Step();
    EXPECT_DOUBLE_EQ(player.x, c.x);
    EXPECT_DOUBLE_EQ(player.y, c.y);
    EXPECT_EQ(player.dir, c.dir);
    EXPECT_EQ(player.rising, c.rising);
  }
}

TEST_F(PlayerTest, WallsStopTheSidewaysMotionOnly) {
  struct Case {
    const char *name;
    double x, y, vx, vy;
    double want_x, want_y, want_vx, want_vy;
  } cases[] = {
      // Left wall: vx dies, x stays, y moves.
      {"left wall", 0.005, 240, -1, 0, 0.005, 240.015, 0, 0.015},
      // Right wall.
      {"right wall", 639.9, 240, 1, 0, 639.9, 240.015, 0, 0.015},
      // Ceiling: vy dies, y stays, x moves.
      {"ceiling", 300, 20.01, 0.5, -1, 300.49, 20.01, 0.49, 0},
      // Corner: the wall rule wins, so y leaves the screen upwards this frame.
      {"corner", 0.005, 20.01, -1, -1, 0.005, 20.01 - 0.985, 0, -0.985},
      // Below the floor the side walls no longer apply.
      {"falling out", 639.9, 470, 1, 1, 639.9 + 0.99, 471.015, 0.99, 1.015},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Only CharMove runs here, so vy changes only by gravity (+0.015) and vx only by the 0.01 drag
    // toward zero, as in the ceiling case where 0.5 becomes 0.49.
    player.x = c.x;
    player.y = c.y;
    player_v = {c.vx, c.vy};
    CharMove();
    EXPECT_DOUBLE_EQ(player.x, c.want_x);
    EXPECT_DOUBLE_EQ(player.y, c.want_y);
    EXPECT_DOUBLE_EQ(player_v.vx, c.want_vx);
    EXPECT_DOUBLE_EQ(player_v.vy, c.want_vy);
  }
}

TEST_F(PlayerTest, AfterATouchSheOnlyFalls) {
  Hold(config.rise, true);
  player.flag = 1;  // as the hit pass leaves it
  player.cnt = 0;
  // Each step must add exactly the gravity step to vy, which shows the held rise key has no effect
  // once flag is 1.
  double vy = player_v.vy;
  for (int frame = 0; frame < 50; ++frame) {
    Step();
    EXPECT_LE(player.balloon, 0);
    EXPECT_EQ(player.cnt, 1);
    EXPECT_EQ(player.img, 6);
    EXPECT_EQ(player.rising, 0);
    EXPECT_DOUBLE_EQ(player_v.vy, vy + 0.015);
    vy = player_v.vy;
  }
}

TEST_F(PlayerTest, PictureCycles) {
  // Drifting: cells 0..3, six frames each.
  for (int frame = 1; frame <= 24; ++frame) {
    CharCalc();
    EXPECT_EQ(player.img, frame % 24 / 6) << frame;
  }
  player.rising = 1;
  CharCalc();
  // The counter keeps running across the switch, so the 25th call gives 25 % 12 / 6 + 4 = 5, one
  // of the two rising cells 4 and 5.
  EXPECT_EQ(player.img, 25 % 12 / 6 + 4);
}

TEST(RandomHelpers, StayInTheirRanges) {
  SeedRandom(7);
  bool saw_low = false, saw_high = false;
  for (int i = 0; i < 20000; ++i) {
    // The result is a double holding a whole number from 0 to 3 inclusive, and with seed 7 both
    // ends show up within the 20000 draws.
    const double n = RandInt(3);
    ASSERT_EQ(n, std::floor(n));
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 3);
    const double r = rang(2.5);
    ASSERT_GE(r, -2.5);
    ASSERT_LE(r, 2.5);
    // Steps of x / 5000.
    ASSERT_NEAR(std::round((r + 2.5) / 0.0005) * 0.0005, r + 2.5, 1e-9);
    saw_low = saw_low || n == 0;
    saw_high = saw_high || n == 3;
  }
  EXPECT_TRUE(saw_low && saw_high);
}

TEST(Seed, FollowsTheUtcClock) {
  const long long day = 86400000LL;
  const long long y2026 = 20454 * day;  // 2026-01-01T00:00:00Z
  // 2026-12-12 17:45:30.250
  const long long dec12 = y2026 + 345 * day + ((17 * 60 + 45) * 60 + 30) * 1000LL + 250;
  const long long y2200 = 84006 * day;  // 2200-01-01
  // The seed adds year·1000000, day of month·86400, the seconds into the day and the milliseconds.
  // The month is not part of it, so the first instant of a year gives year·1000000 + 86400.
  EXPECT_EQ(SeedFromUtc(y2026), 2026 * 1000000 + 1 * 86400);
  EXPECT_EQ(SeedFromUtc(dec12), 2026000000 + 12 * 86400 + 17 * 3600 + 45 * 60 + 30 + 250);
  // 32-bit arithmetic wraps past 2147.
  EXPECT_EQ(SeedFromUtc(y2200), static_cast<int>(2200000000u + 86400u));
  // Before 1970 the calendar still holds: 1969-12-31T23:59:59.999.
  EXPECT_EQ(SeedFromUtc(-1), 1969 * 1000000 + 31 * 86400 + 23 * 3600 + 59 * 60 + 59 + 999);
}

TEST(NewGame, StartValuesAndRandomPartsFollowTheClock) {
  InitSettings();
  level = 2;  // a new game keeps the level reached
  // A nonzero entry shows that InitNewGame clears story.
  story[499].tail[11] = 7;
  // With a fixed clock, the random parts of the new game repeat from run to run.
  ferro::headless::SetUtcBase(20454 * 86400000LL);
  ferro::headless::SetClock(0);
  InitNewGame();

  EXPECT_EQ(stage_frame, 1);
  EXPECT_EQ(frame_count, 0);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(subject_frame, 200);
  EXPECT_EQ(player.x, 80.0);
  EXPECT_EQ(player.y, 240.0);
  EXPECT_EQ(player.balloon, 1);
  EXPECT_EQ(player.score, 0);
  EXPECT_EQ(boss.appear_frame, 500);
  EXPECT_EQ(boss.appear_frame2, 9999);
  EXPECT_EQ(boss.boss_hp_table[1], 32000);
  EXPECT_EQ(boss.boss_hp_table[5], 0);
  EXPECT_EQ(volley_period, 120);
  EXPECT_EQ(volley_ways, 3);
  EXPECT_EQ(volley_knd, 11);
  EXPECT_EQ(volley_turn, 0);
  EXPECT_EQ(story[499].tail[11], 0);
  for (const BulletKind &k : bullet_kind) EXPECT_EQ(k.radius, 0.0);

  // Only entries with flag 1 are placed fogs, and a new game places 40 of them.
  int fogs = 0;
  for (const CloudFog &f : cloud_fog) {
    if (f.flag != 1) continue;
    ++fogs;
    EXPECT_GE(f.x, 0);
    EXPECT_LE(f.x, 1000);
    EXPECT_GE(f.scale, 0.9);
    EXPECT_EQ(f.scale, f.base);
  }
  EXPECT_EQ(fogs, 40);

  // Same clock, same game; another millisecond, another game.
  const int step = volley_step, color = volley_color;
  const double m = sf_m, n1 = sf_n1, fog_x = cloud_fog[0].x;
  ferro::headless::SetClock(0);
  InitNewGame();
  EXPECT_EQ(volley_step, step);
  EXPECT_EQ(volley_color, color);
  EXPECT_EQ(sf_m, m);
  EXPECT_EQ(sf_n1, n1);
  EXPECT_EQ(cloud_fog[0].x, fog_x);
  // One millisecond later, at least one of the five recorded values must differ; no single value
  // is required to change.
  ferro::headless::SetClock(1);
  InitNewGame();
  EXPECT_TRUE(volley_step != step || volley_color != color || sf_m != m || sf_n1 != n1 ||
              cloud_fog[0].x != fog_x);
  // InitNewGame keeps level, so it is put back to 0 for the tests that run after this one.
  level = 0;
}

}  // namespace
