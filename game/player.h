// player.h - the heroine under her balloon.
#pragma once

struct Player {
  int flag;     // 1 once touched in this game
  int cnt;      // animation counter; held at 1 after the touch
  int score;
  int balloon;  // rising needs one left
  int img;      // cell 0..7 of char_graph
  double x, y;  // centre
  int graze;
  int dir;      // 1 after left was last held: drawn mirrored
  int rising;   // 1 in a frame in which she rises
};

struct Velocity {
  double vx, vy;  // pixels per frame
};

constexpr int PLAYER_CELLS = 8;

extern Player player;
extern Velocity player_v;
// The player's eight pictures; the loader sets them.
extern int char_graph[PLAYER_CELLS];

// The balloon's loss after a touch, and the picture cell.
void CharCalc();
// Steering, rising, drag, gravity and the screen's edges. True when she has
// fallen out below the screen: the game is over.
bool CharMove();
// Puts her back at the start of a game: at rest at (80, 240) with her
// balloon.
void ResetPlayer();
