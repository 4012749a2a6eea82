// phases.h - the work the main loop runs, by state. Each function lives in
// the module that owns it; the loop only calls them in order.
#pragma once

// Loading (state 0).
void LoadResources();
void StartLoadingThread(int *error);
void InitSettings();

// New game (state 99).
void InitNewGame();
void LoadStory();

// Play (state 100), in order.
void CharCalc();
void CharMove();
void ShotMain();
void BossMain();
void HitMain();
void EffectMain();
void CalcMain();
void DrawMain();
void BgmMain();

// Controls and menus of every state.
void ControlMain();

// Hold counters of keys and pad.
void UpdateKeyState();
void UpdatePadState();

// Whether a boss is present (boss.flag).
int BossFlag();

// The picture shown under the pause menu and the result screen.
extern int pause_image;
