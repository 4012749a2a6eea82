// pending.cpp - phases whose modules have not landed yet do nothing.
// Each definition is weak: the module's own definition replaces it.
#include "phases.h"

#define PENDING __attribute__((weak))

PENDING void LoadResources() {}
PENDING void StartLoadingThread(int *error) { *error = 0; }
PENDING void InitSettings() {}
PENDING void InitNewGame() {}
PENDING void LoadStory() {}
PENDING void CharCalc() {}
PENDING void CharMove() {}
PENDING void ShotMain() {}
PENDING void BossMain() {}
PENDING void HitMain() {}
PENDING void EffectMain() {}
PENDING void CalcMain() {}
PENDING void DrawMain() {}
PENDING void BgmMain() {}
PENDING void ControlMain() {}
PENDING void UpdateKeyState() {}
PENDING void UpdatePadState() {}
PENDING int BossFlag() { return 0; }
PENDING int pause_image = -1;
