// shot.cpp - the bullet kinds and the shot phase.
#include "field/shot.h"

#include <cmath>

#include "field/hit.h"

BulletKind bullet_kind[BULLET_KINDS];

namespace {

// Each row follows BulletKind's field order: width, height, colors, flag, then the hit radius.
// Kind 0, for example, is 21 by 21 with radius 17.
const BulletKind kBulletKinds[BULLET_KINDS] = {
    {21, 21, 10, 0, 17},  {20, 19, 10, 0, 4},   {21, 22, 10, 0, 2.5}, {12, 20, 10, 0, 2},
    {11, 12, 10, 0, 2},   {13, 20, 10, 0, 3.5}, {28, 48, 10, 1, 2},   {12, 20, 10, 0, 2.5},
    {17, 32, 10, 0, 1.5}, {17, 22, 10, 0, 2},   {13, 14, 10, 1, 1},   {19, 20, 10, 1, 3},
    {30, 31, 10, 1, 1},
};

}  // namespace

void InitBulletKinds() {
  for (int k = 0; k < BULLET_KINDS; ++k) bullet_kind[k] = kBulletKinds[k];
}

void ClearBulletKinds() {
  for (BulletKind &k : bullet_kind) k = BulletKind{};
}

// The range check keeps a bad kind from indexing past the table. Such a kind gets radius 0, so
// SweptHit then uses the player's radius alone.
double BulletRadius(int knd) {
  if (knd < 0 || knd >= BULLET_KINDS) return 0;
  return bullet_kind[knd].radius;
}

// Only sparks with flag 1 move, by spd along angle, once per call. cnt is not advanced here.
void ShotMain() {
  for (GrazeSpark &s : graze_spark) {
    if (s.flag != 1) continue;
    s.x += std::cos(s.angle) * s.spd;
    s.y += std::sin(s.angle) * s.spd;
  }
}
