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
#include "session.h"
#include "settings.h"
#include "user_settings.h"

int func_state;
int frame_count;
int stage_frame;
int se_flag[SE_SLOTS];
int se_sound[SE_SLOTS];
double fps_average;

namespace {

// Frame-rate state of FpsWait.
int fps_count;
int fps_cycle_start;
int fps_last_end;
int fps_durations[60];

int loading_thread_error;

// The work of the current state; false when the loading thread could not
// be started.
bool RunStateWork() {
  switch (func_state) {
    case STATE_LOADING:
      StartLoadingThread(&loading_thread_error);
      if (loading_thread_error) return false;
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
      PlayStateRules();
      DrawMain();
      PlayStateClocks();
      break;
    case STATE_PAUSE:
    case STATE_RESULT:
      DrawGraphAt(0, 0, pause_image, 0);
      break;
    default:
      PrintScreenLog("不明なfunc_state\n");
      break;
  }
  return true;
}

// What the control phase asked for, in its order; false to end the run.
bool ServeControlRequest(const ControlRequest &r) {
  if (r.show_now) FlipScreen();
  if (r.play_sounds) PlaySeRequests();
  if (r.quit) return false;
  if (r.wait_ms > 0) WaitMilliseconds(r.wait_ms);
  ApplyMenuAction(r.then);
  return true;
}

}  // namespace

bool PlayLogic() {
  CharCalc();
  const bool fell_out = CharMove();
  ShotMain();
  BossMain();
  HitMain();
  EffectMain();
  CalcMain();
  return fell_out;
}

void PlayStateRules() {
  // The later play phases never read the state, so the game ends here as if
  // she had ended it herself mid-phase.
  if (PlayLogic()) {
    StopPlayMusic();
    func_state = STATE_RESULT;
  }
}

void PlayStateClocks() {
  BgmMain();
  if (boss.flag == 0) stage_frame++;
}

PassEnd RunPass() {
  if (BeginFrame() != 0) return PassEnd::kQuit;
  ClearSeRequests();
  if (!RunStateWork()) return PassEnd::kFailed;
  PlaySeRequests();
  if (!ServeControlRequest(ControlMain())) return PassEnd::kQuit;
  DrawReplayMark();
  FpsWait();
  FlipScreen();
  frame_count++;
  return PassEnd::kGoOn;
}

int LoadingThreadError() { return loading_thread_error; }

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
      if (i == SE_NO_RESTART) continue;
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

int StartGame() {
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
  return 0;
}

int GameMain() {
  if (StartGame() != 0) return -1;
  for (;;) {
    switch (RunPass()) {
      case PassEnd::kGoOn:
        break;
      case PassEnd::kQuit:
        QuitGame();
      case PassEnd::kFailed:
        return LoadingThreadError();
    }
  }
}
