// session.cpp - a new game: every record of play back at its start, and the
// random numbers seeded from the clock.
#include "session.h"

#include <cstdint>

#include "civil_time.h"
#include "ferro.h"
#include "field/boss.h"
#include "field/effect.h"
#include "field/hit.h"
#include "field/shot.h"
#include "field/story.h"
#include "game.h"
#include "menu.h"
#include "player.h"
#include "replay.h"
#include "settings.h"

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

void InitNewGame() {
  SeedRandom(SeedFromUtc(ReplayStartUtc()));

  ClearEffects();
  ResetPlayMusic();
  ResetPlayer();
  ClearGrazeSparks();
  ResetStory();
  ResetResult();

  stage_frame = 1;
  const int stage = 0 <= stage_number && stage_number < STAGE_COUNT ? stage_number : 0;
  subject_frame = stage_subject_frame[stage];
  frame_count = 0;

  // The order of these two is the order of their random draws: the volley's
  // start values before the fog's. InitBoss clears the boss, its pool and
  // the volley parameters.
  InitBoss();
  ClearBulletKinds();
  PlaceStartFogs();
}
