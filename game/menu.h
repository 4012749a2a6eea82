// menu.h - the title, pause and result screens, the menu they share, the
// music, and the control phase of every pass.
#pragma once

extern int bgm_position;
extern int pause_image;
extern int pause_cursor;
extern int result_cursor;

// What a menu's choice does once the loop has shown it and waited.
enum class MenuAction { kNone, kResumePlay, kNewGame, kBackToTitle };

// What the control phase asks of the pass, done by the loop in this order:
// show the frame drawn so far, play the sound requests, wait, apply the
// choice; or, after the sounds, end the program.
struct ControlRequest {
  bool show_now = false;     // the chosen item in red, shown before the wait
  bool play_sounds = false;  // the phase raised sound requests
  int wait_ms = 0;
  MenuAction then = MenuAction::kNone;
  bool quit = false;  // the title's quit keys
};

// The control phase: the keys and menus of the current state.
ControlRequest ControlMain();
void ApplyMenuAction(MenuAction action);
void TitleMain();
void BgmMain();
// Stops the play music: the game is over.
void StopPlayMusic();
// Releases the play music and then the title music.
void ReleaseMusic();
// Releases the last game's music and clears bgm (a new game): the music
// phase can release only what bgm still names.
void ResetPlayMusic();
// x: the menu's centre line; y: its top; items end with a null entry;
// colour: index into color[] of the highlight bar.
void DrawMenu(int x, int y, const char *title, const char *const *items, int *cursor, int colour);
void PauseMain();
void ResultMain();
// Makes pause_image, a softened copy of what this pass has drawn.
void CapturePauseImage();
