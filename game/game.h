// game.h - the game's shared state and the main loop's services.
#pragma once

// Game states held in func_state.
enum {
  STATE_LOADING = 0,
  STATE_TITLE = 1,
  STATE_NEW_GAME = 99,
  STATE_PLAY = 100,
  STATE_PAUSE = 101,
  STATE_RESULT = 102,
};

constexpr int SE_SLOTS = 100;

extern int func_state;
extern int frame_count;
extern int stage_frame;
extern int se_flag[SE_SLOTS];
extern int se_sound[SE_SLOTS];
extern double fps_average;

// The process entry of the game; returns only on a start-up failure.
int GameMain();

// Processes messages, clears the back screen and updates the hold counters.
// 0, or -1 when the window was closed or the clear failed.
int BeginFrame();
void ClearSeRequests();
void PlaySeRequests();
// The play rules of one pass, in their order: the heroine, the bullets, the
// boss, hits, effects and the board (no drawing).
void PlayLogic();
// Holds the loop at 60 passes a second.
void FpsWait();
// Ends the library and the process with exit code 0.
[[noreturn]] void QuitGame();

// Frame-rate bookkeeping, reset by tests.
void ResetFpsWait();

// Hooks for the simulator: called at the start of every pass (before
// BeginFrame) and after the pass's FlipScreen (before frame_count grows),
// with the pass number counted from 0 (the loading pass).
extern void (*pass_begin_hook)(int pass);
extern void (*pass_end_hook)(int pass);
