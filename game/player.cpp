// player.cpp - the heroine under her balloon, and a new game.
#include "player.h"

#include <cmath>
#include <cstdint>

#include "ferro.h"
#include "field/boss.h"
#include "field/effect.h"
#include "field/hit.h"
#include "field/story.h"
#include "game.h"
#include "input.h"
#include "menu.h"
#include "replay.h"
#include "settings.h"

Player player;
Velocity player_v;
int char_graph[PLAYER_CELLS];

namespace {

constexpr double kPush = 0.04;     // steering and rising, per frame
constexpr double kDrag = 0.01;
constexpr double kGravity = 0.015;
constexpr double kLeft = 0, kRight = 640;
constexpr double kTop = 20, kBottom = 460;
constexpr double kGone = 1460;  // falling past this ends the game

struct CivilTime {
  int year, month, day, hour, minute, second, millisecond;
};

// Proleptic Gregorian calendar date of a UTC time (days counted from
// 1970-01-01), without the C library's time zone state.
CivilTime CivilFromUtc(long long utc_ms) {
  long long days = utc_ms / 86400000;
  long long ms = utc_ms % 86400000;
  if (ms < 0) {
    ms += 86400000;
    days -= 1;
  }
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  CivilTime t;
  t.year = static_cast<int>(y);
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.millisecond = static_cast<int>(ms % 1000);
  return t;
}

}  // namespace

double RandInt(int n) { return RandomUpTo(n); }

double rang(double x) { return RandomUpTo(10000) * (2 * x) / 10000 - x; }

int SeedFromUtc(long long utc_ms) {
  const CivilTime t = CivilFromUtc(utc_ms);
  // 32-bit arithmetic that wraps the way the stored seeds always did.
  const uint32_t seed = static_cast<uint32_t>(t.year) * 1000000u +
                        static_cast<uint32_t>(t.day) * 86400u +
                        static_cast<uint32_t>(t.hour) * 3600u +
                        static_cast<uint32_t>(t.minute) * 60u + static_cast<uint32_t>(t.second) +
                        static_cast<uint32_t>(t.millisecond);
  return static_cast<int32_t>(seed);
}

void CharCalc() {
  if (player.flag == 1) {
    player.balloon -= 1;
    player.cnt = 0;
  }
  player.cnt += 1;
  if (player.balloon <= 0)
    player.img = player.cnt % 12 / 6 + 6;
  else if (player.rising == 0)
    player.img = player.cnt % 24 / 6;
  else if (player.rising == 1)
    player.img = player.cnt % 12 / 6 + 4;
}

bool CharMove() {
  const int left = CheckStatePad(config.left);
  const int right = CheckStatePad(config.right);
  const int rise = CheckStatePad(config.rise);

  // Left wins when both sides are held.
  if (left > 0) {
    player.dir = 1;
    player.rising = 0;
    player_v.vx -= kPush;
  } else if (right > 0) {
    player.dir = 0;
    player.rising = 0;
    player_v.vx += kPush;
  }
  if (rise > 0) {
    if (player.balloon > 0) {
      player.rising = 1;
      player_v.vy -= kPush;
    }
  } else {
    player.rising = 0;
  }

  // The drag may carry vx past 0; it is not clamped.
  if (player_v.vx > 0)
    player_v.vx -= kDrag;
  else if (player_v.vx < 0)
    player_v.vx += kDrag;
  player_v.vy += kGravity;

  // Steering while rising moves along the diagonal at the same pace.
  const double k = (left > 0 || right > 0) && rise > 0 ? std::sqrt(2.0) : 1;
  const double nx = player.x + player_v.vx / k;
  const double ny = player.y + player_v.vy / k;

  if (kLeft <= nx && nx <= kRight && kTop <= ny && ny <= kBottom) {
    player.x = nx;
    player.y = ny;
  } else if (kBottom < ny && ny < kGone) {
    // Falling out: the side walls no longer hold her.
    player.x = nx;
    player.y = ny;
    player.balloon = 0;
  } else if (ny > kGone) {
    player.x = nx;
    player.y = ny;
    return true;
  } else if (nx < kLeft) {
    player_v.vx = 0;
    player.y = ny;
  } else if (nx <= kRight) {
    player_v.vy = 0;  // the ceiling
    player.x = nx;
  } else {
    player_v.vx = 0;
    player.y = ny;
  }
  return false;
}

void InitNewGame() {
  SeedRandom(SeedFromUtc(ReplayStartUtc()));

  ClearEffects();
  ResetPlayMusic();
  player = Player{};
  for (GrazeSpark &s : graze_spark) s = GrazeSpark{};
  ResetStory();
  boss = Boss{};
  result = ResultRecord{};

  stage_frame = 1;
  const int stage = 0 <= stage_number && stage_number < STAGE_COUNT ? stage_number : 0;
  subject_frame = stage_subject_frame[stage];
  frame_count = 0;

  bgm.loop_ms = 0;

  player.x = 80.0;
  player.y = 240.0;
  player.balloon = 1;
  player_v = Velocity{};

  // Clears the bullet pool and the volley parameters too, and draws the
  // volley's random start values before the fog's.
  InitBoss();
  for (BulletKind &k : bullet_kind) k = BulletKind{};
  PlaceStartFogs();
}
