// hit.cpp - hit detection between the boss's bullets and the player, and
// grazing.
#include "field/hit.h"

#include <cmath>

#include "field/boss.h"
#include "field/shot.h"
#include "game.h"
#include "input.h"
#include "play_math.h"
#include "player.h"

GrazeSpark graze_spark[GRAZE_SPARKS];

namespace {

// A path longer than this many radii crosses the whole field many times
// over; such a bullet left the field on its first move, so sampling stops
// there instead of running for ever on an absurd speed.
constexpr int kMaxSweepSamples = 1 << 16;

void SpawnGrazeSpark(const Bullet &b) {
  for (GrazeSpark &s : graze_spark) {
    if (s.flag != 0) continue;
    s.flag = 1;
    s.cnt = 0;
    // Each offset gets its own sign: -1 or +1.
    const double sx = RandInt(1) == 0 ? -1.0 : 1.0;
    s.x = b.x + sx * RandInt(10) / 2;
    const double sy = RandInt(1) == 0 ? -1.0 : 1.0;
    s.y = b.y + sy * RandInt(10) / 2;
    s.angle = b.angle;
    s.spd = b.spd * 0.5;
    return;
  }
}

}  // namespace

void ClearGrazeSparks() {
  for (GrazeSpark &s : graze_spark) s = GrazeSpark{};
}

int CircleHit(double ax, double ay, double bx, double by, double r) {
  const double x = ax - bx, y = ay - by;
  return r * r > x * x + y * y ? 1 : 0;
}

int SweptHit(double bx, double by, double px, double py, double r1, double r2, double spd,
             double angle) {
  const double r = r1 + r2;
  if (r < spd) {
    // Sample the path from where the object was one step back, a radius
    // apart, so it cannot jump over the other one.
    double sx = bx + std::cos(angle + kPi) * spd;
    double sy = by + std::sin(angle + kPi) * spd;
    const double step_x = r * std::cos(angle), step_y = r * std::sin(angle);
    const double samples = spd / r;
    for (int i = 0; i < samples && i < kMaxSweepSamples; ++i) {
      if (CircleHit(sx, sy, px, py, r)) return 1;
      sx += step_x;
      sy += step_y;
    }
  }
  return CircleHit(bx, by, px, py, r);
}

void HitMain() {
  // Grazes count twice unless the slow button is held.
  const int repeats = CheckStatePad(config.slow) > 0 ? 1 : 2;
  if (boss_shot.flag <= 0) return;
  for (Bullet &b : boss_shot.bullet) {
    if (b.flag != 1 || b.cnt <= 0) continue;  // fired this frame: not yet in play
    const double radius = BulletRadius(b.knd);
    if (b.grazed == 0 &&
        SweptHit(b.x, b.y, player.x, player.y, radius, PLAYER_GRAZE_RADIUS, b.spd, b.angle)) {
      b.grazed = 1;
      se_flag[4] = 1;
      for (int n = 0; n < repeats; ++n) {
        SpawnGrazeSpark(b);
        player.graze += 1;
        player.score += level * 20 + volley_period + volley_ways;
      }
    }
    if (SweptHit(b.x, b.y, player.x, player.y, radius, PLAYER_HIT_RADIUS, b.spd, b.angle)) {
      b.flag = 0;
      if (player.flag == 0) {
        player.cnt = 0;
        player.flag = 1;
        se_flag[3] = 1;
      }
    }
  }
}
