// boss.h - the boss, its bullet pool and its volleys.
#pragma once

#include "field/shot.h"

constexpr int BOSS_HP_TABLE_SIZE = 50;
constexpr int BOSS_BULLETS = 10000;
constexpr int BOSS_PATTERNS = 6;
constexpr int MAX_LEVEL = 5;

struct Boss {
  int flag;       // 1 present
  int cnt;        // frames since entry
  int pattern;    // index into boss_pattern and boss_hp_table
  int entry_cnt;  // frames spent entering
  int state;      // 1 entering, 2 attacking
  int time;       // frames left in the current wave
  int hp, hp_max;
  int appear_frame2;
  int appear_frame;
  int boss_hp_table[BOSS_HP_TABLE_SIZE];
  double x, y;
  double disp_x, disp_y;  // drawn position, with the bobbing
  int gliding;
  int glide_cnt, glide_frames;
  double glide_ax, glide_vx;
  double glide_ay, glide_vy;
  double glide_sx, glide_sy;
};

struct BossShotPool {
  int flag;  // 1 while the boss attacks
  int cnt;   // the volley clock
  Bullet bullet[BOSS_BULLETS];
};

extern Boss boss;
extern BossShotPool boss_shot;
// The boss's picture; the loader may set it, 0 draws nothing.
extern int boss_graph;

// Volley parameters, set by a new game and changed by every wave bonus.
extern int volley_period;  // frames between volleys, held at 1 or more
extern int volley_ways;    // bullets per 360 degrees, held at 1..360
extern int volley_color;
extern int volley_knd;
extern int volley_turn;  // degrees, 0..359
extern int volley_step;  // added to volley_turn after every volley
extern double sf_m, sf_n1, sf_n2, sf_n3;  // superformula of the bullet speeds

// Play level 0..5: raised by score at the wave bonus, kept across new games.
extern int level;

extern void (*const boss_pattern[BOSS_PATTERNS])(int pattern);

// Clears the boss, its pool and the volley parameters and sets their start
// values, drawing the random ones. Part of a new game.
void InitBoss();

// The boss pass of a play frame.
void BossMain();
// Brings the boss in; keep 0 also puts it back at its start position.
void BossEnter(int keep);
void BossStartAttack();
// Volley pattern: wanders now and then and fires every volley_period frames.
void BossVolley(int pattern);
void MoveBossShots();
// Starts a glide to (tx, ty) that decelerates to rest over n frames.
void BossGlideTo(double tx, double ty, int n);
void BossGlideStep();
// Glides dist in a random direction to a point inside the box; 0, or -1
// when 1000 tries found none (the boss stays).
int BossGlideRandom(double x1, double y1, double x2, double y2, double dist, int n);
// boss.flag, for the main loop.
int BossFlag();
// Lowest free slot of the pool from index from on, or -1.
int FindFreeBossBullet(int from = 0);
// The wave bonus: pays for the survived wave, tightens the volleys, may
// raise the level and draws a new speed curve.
void BossWaveBonus();
