// shot.h - the bullet record, the bullet kinds and the shot phase.
#pragma once

struct Bullet {
  int flag;    // 1 flying, 0 free; moving treats any value above 0 as flying
  int knd;     // row of bullet_kind
  int cnt;     // frames since fired
  int col;     // colour 0..9
  int state;
  int till;    // leaving the field removes the bullet only once cnt > till
  int eff;     // 1 draws with additive blending
  int grazed;  // 1 once grazed
  double x, y;
  double angle;  // radians, 0 = +x, growing towards +y (down)
  double spd;    // pixels per frame along angle
};

struct BulletKind {
  int width, height;
  int colors;
  int flag;
  double radius;  // hit radius
};

constexpr int BULLET_KINDS = 13;

// Filled by the settings reset and cleared again by every new game, so it
// reads all zero during play: bullets hit with the player's radii alone.
extern BulletKind bullet_kind[BULLET_KINDS];

// Fills bullet_kind with the picture sizes and hit radii of the 13 kinds.
void InitBulletKinds();
// Empties bullet_kind (a new game).
void ClearBulletKinds();
// Hit radius of a bullet kind; 0 for a kind outside the table.
double BulletRadius(int knd);
// The shot phase of a play pass: moves the graze sparks.
void ShotMain();
