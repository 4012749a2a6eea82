// menu.h - the title, pause and result screens, the menu they share, the
// music, and the control phase of every pass.
#pragma once

extern int bgm_position;
extern int pause_image;
extern int pause_cursor;
extern int result_cursor;

void ControlMain();
void TitleMain();
void BgmMain();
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
