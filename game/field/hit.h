// hit.h - hit detection between the boss's bullets and the player, and
// grazing.
#pragma once

struct GrazeSpark {
  int flag;  // 1 shown
  int cnt;   // frames shown; the draw pass frees the spark at 8
  double x, y;
  double angle;
  double spd;
};

constexpr int GRAZE_SPARKS = 100;
constexpr double PLAYER_HIT_RADIUS = 6;
constexpr double PLAYER_GRAZE_RADIUS = 33;

extern GrazeSpark graze_spark[GRAZE_SPARKS];

// Frees every spark (a new game).
void ClearGrazeSparks();
// The hit pass of a play frame.
void HitMain();
// 1 when the point b lies strictly inside the circle of radius r around a.
int CircleHit(double ax, double ay, double bx, double by, double r);
// 1 when an object of radius r1 at (bx, by), which moved spd along angle in
// its last step, met the still object of radius r2 at (px, py) during that
// step.
int SweptHit(double bx, double by, double px, double py, double r1, double r2, double spd,
             double angle);
