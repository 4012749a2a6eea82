// loop.cpp - the entry function, the main loop and its states, the frame
// wait and the sound-effect requests.
#include <cstdio>
#include <cstdlib>

#include "draw.h"
#include "ferro.h"
#include "field/boss.h"
#include "field/effect.h"
#include "field/hit.h"
#include "field/shot.h"
#include "field/story.h"
#include "game.h"
#include "input.h"
#include "menu.h"
#include "player.h"
#include "replay.h"
#include "resources.h"
#include "settings.h"
#include "user_settings.h"

int func_state;
int frame_count;
int stage_frame;
int se_flag[SE_SLOTS];
int se_sound[SE_SLOTS];
double fps_average;

void (*pass_begin_hook)(int pass);
void (*pass_end_hook)(int pass);

namespace {

// Frame-rate state of FpsWait.
int fps_count;
int fps_cycle_start;
int fps_last_end;
int fps_durations[60];

void RunStateWork(int *thread_error) {
  switch (func_state) {
    case STATE_LOADING:
      StartLoadingThread(thread_error);
      if (*thread_error) return;
      LoadResources();
      InitSettings();
      func_state = STATE_TITLE;
      frame_count = 0;
      break;
    case STATE_TITLE:
      TitleMain();
      BgmMain();
      break;
    case STATE_NEW_GAME:
      InitNewGame();
      LoadStory();
      func_state = STATE_PLAY;
      break;
    case STATE_PLAY:
      PlayLogic();
      DrawMain();
      BgmMain();
      if (boss.flag == 0) stage_frame++;
      break;
    case STATE_PAUSE:
    case STATE_RESULT:
      DrawGraphAt(0, 0, pause_image, 0);
      break;
    default:
      PrintScreenLog("不明なfunc_state\n");
      break;
  }
}

}  // namespace

void PlayLogic() {
  CharCalc();
  CharMove();
  ShotMain();
  BossMain();
  HitMain();
  EffectMain();
  CalcMain();
}

int BeginFrame() {
  if (ProcessMessage() != 0) return -1;
  if (EraseDrawScreen() != 0) return -1;
  UpdateKeyState();
  UpdatePadState();
  return 0;
}

void ClearSeRequests() {
  for (int i = 0; i < SE_SLOTS; i++) se_flag[i] = 0;
}

void PlaySeRequests() {
  for (int i = 0; i < SE_SLOTS; i++) {
    if (se_flag[i] != 1) continue;
    if (IsSoundPlaying(se_sound[i]) != 0) {
      if (i == 8) continue;  // never restarted while it plays
      StopSoundHandle(se_sound[i]);
    }
    PlaySoundHandle(se_sound[i], 1, 1);
  }
}

void FpsWait() {
  int wait;
  if (fps_count == 0) {
    wait = fps_last_end == 0 ? 0 : fps_cycle_start + 1000 - GetMillisecondCount(0);
  } else {
    wait = static_cast<int>(fps_cycle_start + fps_count * 16.666666666666668) - GetMillisecondCount(0);
  }
  if (wait > 0) SleepMilliseconds(wait);
  const int t = GetMillisecondCount(0);
  if (fps_count == 0) fps_cycle_start = t;
  fps_durations[fps_count] = t - fps_last_end;
  fps_last_end = t;
  if (fps_count == 59) {
    double sum = 0;
    for (int i = 0; i < 60; i++) sum += fps_durations[i];
    fps_average = sum / 60;
  }
  fps_count = (fps_count + 1) % 60;
}

void ResetFpsWait() {
  fps_count = 0;
  fps_cycle_start = 0;
  fps_last_end = 0;
  for (int &d : fps_durations) d = 0;
  fps_average = 0;
}

namespace {

// The game runs with the library's log off, so without this line a player
// starting it over a remote shell would see it end with no word at all.
void ReportStartFailure() {
  const char *display = std::getenv("DISPLAY");
  const char *wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) {
    std::fprintf(stderr,
                 "floathop: no display: DISPLAY is not set, so there is no screen to open the "
                 "game's window on\n");
  } else {
    std::fprintf(stderr,
                 "floathop: the game's window could not be opened on display \"%s\" (no X server "
                 "there, or it refused the connection), or the game is already running\n",
                 display && *display ? display : wayland);
  }
}

}  // namespace

void QuitGame() {
  EndLibrary();
  exit(0);
}

int GameMain() {
  SetScreenMode(640, 480, 32, 60);
  SetWindowTitle("フロートホップ(柚)");
  ChangeWindowMode(user_settings.windowed);
  SetWaitVSync(user_settings.vsync);
  SetDisplayScaling(user_settings.fill);
  SetLogOutputFlag(0);
  if (InitLibrary() == -1) {
    ReportStartFailure();
    return -1;
  }
  if (SetDrawTarget(FERRO_SCREEN_BACK) != 0) return -1;
  func_state = STATE_LOADING;

  int pass = 0;
  for (;;) {
    if (pass_begin_hook) pass_begin_hook(pass);
    if (BeginFrame() != 0) break;
    ClearSeRequests();
    int thread_error = 0;
    RunStateWork(&thread_error);
    if (thread_error) return thread_error;
    PlaySeRequests();
    ControlMain();
    DrawReplayMark();
    FpsWait();
    FlipScreen();
    if (pass_end_hook) pass_end_hook(pass);
    frame_count++;
    pass++;
  }
  QuitGame();
}
