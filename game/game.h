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

// Sound-effect slots: what raises each request. Slots 0, 15 and 16 have no
// sound loaded.
enum {
  SE_VOLLEY = 0,        // the boss fires
  SE_TOUCH = 3,         // a bullet touches her
  SE_GRAZE = 4,
  SE_DECIDE = 5,        // a menu item is chosen
  SE_CURSOR = 7,        // a menu cursor moves; the result's total appears
  SE_NO_RESTART = 8,    // never restarted while it plays
  SE_CANCEL = 9,
  SE_PAUSE = 10,
  SE_TITLE_DECIDE = 12,  // the title's start key; a wave bonus
  SE_BOSS_ENTER = 15,
  SE_BOSS_ATTACK = 16,
};

extern int func_state;
extern int frame_count;
extern int stage_frame;
extern int se_flag[SE_SLOTS];
extern int se_sound[SE_SLOTS];
extern double fps_average;

// The process entry of the game: StartGame, then RunPass until the window
// closes or the title's quit key ends the run through QuitGame (exit code
// 0). Returns only on a start-up failure: -1, or the loading thread's error
// number.
int GameMain();

// Start-up: the screen mode, the window and the library, the back screen as
// the draw target, the loading state. 0, or -1 (with a line on stderr when
// no window could be opened).
int StartGame();

enum class PassEnd {
  kGoOn,    // the next pass may run
  kQuit,    // the window was closed or the quit key pressed: call QuitGame
  kFailed,  // the loading thread could not start: LoadingThreadError()
};
// One pass of the main loop, the only owner of the frame: messages and the
// clear, the state's work, the sound requests, the control phase and what it
// asks for, the frame wait, the flip and the pass count.
PassEnd RunPass();
// The thread creation's error number after RunPass returned kFailed.
int LoadingThreadError();

// Processes messages, clears the back screen and updates the hold counters.
// 0, or -1 when the window was closed or the clear failed.
int BeginFrame();
void ClearSeRequests();
void PlaySeRequests();
// The play rules of one pass, in their order: the heroine, the bullets, the
// boss, hits, effects and the board (no drawing). True when she has fallen
// out in this pass: the game is over.
bool PlayLogic();
// The play state's work in a pass is PlayStateRules, DrawMain, then
// PlayStateClocks (frame_bench times them apart). The rules end the game
// when she has fallen out; the clocks move the music and, while no boss
// is out, the stage.
void PlayStateRules();
void PlayStateClocks();
// Holds the loop at 60 passes a second.
void FpsWait();
// Ends the library and the process with exit code 0.
[[noreturn]] void QuitGame();

// Frame-rate bookkeeping, reset by tests.
void ResetFpsWait();
