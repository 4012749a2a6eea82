// player.cpp - the heroine under her balloon.
#include "player.h"

#include <cmath>

#include "ferro.h"
#include "input.h"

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

}  // namespace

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

void ResetPlayer() {
  player = Player{};
  player.x = 80.0;
  player.y = 240.0;
  player.balloon = 1;
  player_v = Velocity{};
}
