// resources.h - every picture, sound effect, colour and font of the game,
// loaded once behind the loading screen.
#pragma once

#include "field/shot.h"

constexpr int BULLET_COLORS = 10;
constexpr int AURA_PICTURES = 3;

enum {
  COLOR_WHITE,
  COLOR_BLACK,
  COLOR_RED,
  COLOR_GREEN,
  COLOR_BLUE,
  COLOR_YELLOW,
  COLOR_CYAN,
  COLOR_MAGENTA,
  COLORS
};
constexpr int FONTS = 5;

extern int back_graph, title_graph, atari_graph;
extern int num1_graph[10], num2_graph[10], num3_graph[11], num4_graph[10];
extern int status_graph[2], num5_graph[11], num6_graph[10];
extern int graze_graph[4], fog_graph[16];
extern int bullet_sheet_graph;
extern int bullet_graph[BULLET_KINDS][BULLET_COLORS];
// Pictures beyond the loader's tables: the boss's aura and the board frames.
extern int aura_graph[AURA_PICTURES];
extern int frame_upper_graph, frame_lower_graph;

extern int color[COLORS];
extern int font[FONTS];

// Loads everything; failures leave -1 in the handle and are not reported.
void LoadResources();
// Starts the thread that animates the loading caption while state 0 lasts.
// *error receives the thread creation's error number (0 on success).
void StartLoadingThread(int *error);
