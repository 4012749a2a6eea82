// menu.cpp - title with its fade-out, pause and result screens, the shared
// menu, the music, and the control phase.
#include "menu.h"

#include "ferro.h"
#include "game.h"
#include "input.h"
#include "player.h"
#include "resources.h"
#include "settings.h"

// The play music's position in milliseconds, read when play pauses and restored by ResumePlay.
int bgm_position;
// -1 while no picture is held; CapturePauseImage releases the old one before storing a new one.
int pause_image = -1;
// The highlighted item's index, moved by DrawMenu and set back to 0 after a choice or a cancel.
int pause_cursor;
int result_cursor;

namespace {

// DrawMenu stops counting items here even if no null entry has come yet.
constexpr int kMaxMenuItems = 52;

// What the control phase of this pass asks of the loop; ControlMain hands it
// over and starts the next one empty.
ControlRequest request;

// config.volume is read as a percentage of 255; for example, 50 gives 50 / 100 * 255 = 127.5,
// truncated to 127.
int MusicVolume() { return static_cast<int>(config.volume / 100.0 * 255.0); }

// A count of 1 is the first pass a key is held, so holding the key does not repeat the action.
bool CancelPressed() { return CheckStateKey(KEY_ESCAPE) == 1 || CheckStateKey(KEY_X) == 1; }
bool DecidePressed() { return CheckStatePad(config.rise) == 1 || CheckStateKey(KEY_RETURN) == 1; }

void ResumePlay() {
  SetSoundPositionMs(bgm_position, bgm.handle);
  PlaySoundHandle(bgm.handle, 3, 0);
  func_state = STATE_PLAY;
}

// frame_count starts again at 0 because BgmMain starts the title music at frame 20.
void BackToTitle() {
  InitSettings();
  frame_count = 0;
  func_state = STATE_TITLE;
}

// Sound requests of the control phase are played by the loop at its end:
// the phase runs after the loop's own sound service.
void RequestSound(int slot) {
  // The slot is played in this pass only because play_sounds makes the loop call PlaySeRequests
  // again after the control phase.
  se_flag[slot] = 1;
  request.play_sounds = true;
}

// The chosen item in red, shown at once with the decide sound; what it does
// follows the wait.
void ConfirmChoice(int x, int y, const char *title, const char *const *items, int *cursor,
                   MenuAction then) {
  // The menu is drawn again in red over this pass's menu; DrawMenu skips its dark overlay for red,
  // so the screen is not darkened a second time.
  DrawMenu(x, y, title, items, cursor, COLOR_RED);
  request.show_now = true;
  RequestSound(SE_DECIDE);
  // The wait adds to any wait already asked for in this pass, such as a cancel's 200 ms.
  request.wait_ms += 700;
  request.then = then;
}

// After the call the handle is -1, so a second call releases nothing.
void ReleaseGraphIfAny(int &handle) {
  if (handle != -1) ReleaseGraph(handle, 0);
  handle = -1;
}

}  // namespace

// The loop calls this after the request's wait; kNone leaves the state as it is.
void ApplyMenuAction(MenuAction action) {
  switch (action) {
    case MenuAction::kNone:
      break;
    case MenuAction::kResumePlay:
      ResumePlay();
      break;
    case MenuAction::kNewGame:
      func_state = STATE_NEW_GAME;
      break;
    case MenuAction::kBackToTitle:
      BackToTitle();
      break;
  }
}

void StopPlayMusic() { StopSoundHandle(bgm.handle); }

void ReleaseMusic() {
  ReleaseSound(bgm.handle);
  ReleaseSound(title.title_music.handle);
}

void ResetPlayMusic() {
  if (bgm.state != 0) ReleaseSound(bgm.handle);
  bgm = MusicState{};
}

// Keys are read only once the title music is playing (state 2) and no fade runs. A held rise
// button counts, but Return must be newly pressed. decided stops one press from starting two
// fades.
void TitleMain() {
  DrawGraphAt(0, 0, title_graph, 0);
  if (title.fade_state != 0 || title.title_music.state != 2) return;
  if ((CheckStatePad(config.rise) > 0 || CheckStateKey(KEY_RETURN) == 1) && title.decided == 0) {
    // TitleMain runs in the state work, so the loop's own sound service plays this request in the
    // same pass, with no play_sounds needed.
    se_flag[SE_TITLE_DECIDE] = 1;
    title.decided = 1;
    title.fade_state = 1;
  }
}

// Each music moves from state 0 (load it) to 1 (loaded and waiting) to 2 (playing). ReleaseMusic
// runs before each load, so one music at most is held.
void BgmMain() {
  if (func_state == STATE_TITLE) {
    MusicState &m = title.title_music;
    if (m.state == 0) {
      ReleaseMusic();
      title.fade_volume = config.volume;
      m.handle = LoadSoundFile("./dat/music/title.wav", 3, -1);
      SetSoundLoopPointMs(m.loop_ms, m.handle);
      m.state = 1;
    }
    // Title music starts 20 passes after frame_count was reset.
    if (m.state == 1 && frame_count == 20) {
      SetSoundVolume(MusicVolume(), m.handle);
      PlaySoundHandle(m.handle, 3, 1);
      m.state = 2;
    }
  } else if (func_state == STATE_PLAY) {
    if (bgm.state == 0) {
      ReleaseMusic();
      bgm.handle = LoadSoundFile("./dat/music/bgm.mp3", 3, -1);
      SetSoundLoopPointMs(bgm.loop_ms, bgm.handle);
      bgm.state = 1;
    }
    // stage_frame advances only while no boss is present, so play music starts once 60 boss-free
    // passes have gone by.
    if (bgm.state == 1 && stage_frame == 60) {
      SetSoundVolume(MusicVolume(), bgm.handle);
      PlaySoundHandle(bgm.handle, 3, 1);
      bgm.state = 2;
    }
  }
}

// The screen is shrunk to 256x192 and stretched back to 640x480, which blurs it. The last capture
// takes that stretched picture off the draw screen, and the draw screen keeps it as well.
void CapturePauseImage() {
  const int g1 = CreateDrawableGraph(640, 480, 0);
  CaptureScreenToGraph(0, 0, 640, 480, g1, 1);
  SetSamplingMode(1);
  DrawGraphStretched(0, 0, 256, 192, g1, 0);
  const int g2 = CreateDrawableGraph(256, 192, 0);
  CaptureScreenToGraph(0, 0, 256, 192, g2, 1);
  DrawGraphStretched(0, 0, 640, 480, g2, 0);
  const int g3 = CreateDrawableGraph(640, 480, 0);
  CaptureScreenToGraph(0, 0, 640, 480, g3, 1);
  // The work graphs and the previous picture are done with; keeping them
  // would fill the graph table over a long session.
  int work1 = g1, work2 = g2;
  ReleaseGraphIfAny(work1);
  ReleaseGraphIfAny(work2);
  ReleaseGraphIfAny(pause_image);
  pause_image = g3;
  SetSamplingMode(0);
}

// Keys are handled while drawing. Up and down wrap around: with 3 items, up from 0 gives 2 and
// down from 2 gives 0. A cancel returns before the bar and items are drawn, so that pass shows
// only the title.
void DrawMenu(int x, int y, const char *title_text, const char *const *items, int *cursor, int colour) {
  // The dark overlay is left out on the result screen, which draws its own panel, and on the red
  // confirmation redraw.
  if (colour != COLOR_RED && func_state != STATE_RESULT) {
    SetBlendMode(1, 100);
    DrawRectangle(0, 0, 640, 480, color[COLOR_BLACK], 1);
    SetBlendMode(0, 0);
  }
  const int title_width = GetTextWidthFormatWithFont(font[1], "%s", title_text);
  DrawTextFormatWithFont(x - title_width / 2, y, color[COLOR_WHITE], font[1], "%s", title_text);
  y += 30;

  int n = 0, max_width = 0;
  while (n < kMaxMenuItems && items[n]) {
    const int w = GetTextWidthFormatWithFont(font[0], "%s", items[n]);
    if (w > max_width) max_width = w;
    n++;
  }
  // With no items, nothing past the title is drawn and no keys are read.
  if (n == 0) return;
  const int lx = x - max_width / 2;

  if (CheckStatePad(config.up) == 1) {
    RequestSound(SE_CURSOR);
    *cursor = *cursor > 0 ? *cursor - 1 : n - 1;
  }
  if (CheckStatePad(config.down) == 1) {
    RequestSound(SE_CURSOR);
    *cursor = *cursor < n - 1 ? *cursor + 1 : 0;
  }
  if (CancelPressed()) {
    RequestSound(SE_CANCEL);
    request.wait_ms += 200;
    if (func_state == STATE_PAUSE) request.then = MenuAction::kResumePlay;
    *cursor = 0;
    return;
  }

  // Items are 20 px apart and the bar is 18 px tall; for the pause menu y is 160 + 30 = 190, so
  // cursor 2 puts the bar at 230.
  const int cy = y + *cursor * 20;
  SetBlendMode(1, 100);
  DrawRectangle(lx - 10, cy, lx + max_width + 10, cy + 18, color[colour], 1);
  SetBlendMode(0, 0);
  for (int i = 0; i < n; i++) {
    const int w = GetTextWidthFormatWithFont(font[0], "%s", items[i]);
    DrawTextFormatWithFont(x - w / 2, y, color[COLOR_WHITE], font[0], "%s", items[i]);
    y += 20;
  }
}

// RunStateWork has already drawn pause_image in this pass; the menu goes over it, and a decide
// maps the cursor to an action that the loop applies after the wait.
void PauseMain() {
  static const char *const items[] = {"ゲームに戻る", "最初から始める", "タイトルへ戻る", nullptr};
  static const MenuAction actions[] = {MenuAction::kResumePlay, MenuAction::kNewGame,
                                       MenuAction::kBackToTitle};
  DrawMenu(320, 160, "一時停止", items, &pause_cursor, COLOR_YELLOW);
  if (!DecidePressed()) return;
  const bool known = pause_cursor >= 0 && pause_cursor < 3;
  ConfirmChoice(320, 160, "一時停止", items, &pause_cursor,
                known ? actions[pause_cursor] : MenuAction::kNone);
  if (!known) PrintScreenLog("不明なメニューが選択されました\n");
  // The next pause starts again at the first item.
  pause_cursor = 0;
}

// When play ends, the state changes in the middle of a pass, so the first result pass runs with
// the play frame still drawn. That frame is what frame 0 captures.
void ResultMain() {
  static const char *const items[] = {"最初から始める", "タイトルへ戻る", nullptr};
  // The best score is read before anything in this pass can change high_score.
  const int hs = high_score;
  if (result.frame == 0) CapturePauseImage();
  SetBlendMode(1, 100);
  DrawRectangle(100, 100, 540, 300, color[COLOR_CYAN], 1);
  SetBlendMode(0, 0);

  result.frame++;
  // After 100 passes the total is taken from the player's score once, with a cursor sound.
  if (result.frame > 100 && result.taken == 0) {
    RequestSound(SE_CURSOR);
    result.total = player.score;
    result.taken = 1;
  }
  DrawTextFormatWithFont(160, 236, color[COLOR_WHITE], font[3], "総合得点");
  DrawTextFormatWithFont(320, 236, color[COLOR_WHITE], font[3], " : %d", result.total);
  const bool new_best = result.total > hs;
  DrawTextFormatWithFont(160, 256, color[COLOR_WHITE], font[3], "ハイスコア");
  DrawTextFormatWithFont(320, 256, new_best ? color[COLOR_RED] : color[COLOR_WHITE], font[3], " : %d",
                         new_best ? result.total : hs);

  // The menu appears after 200 passes, and the score is saved once at that point.
  if (result.frame > 200) result.menu = 1;
  if (result.menu == 0) return;
  if (result.saved == 0) {
    result.saved = 1;
    if (new_best) {
      const int saved = SaveHighScore(result.total);
      // A return of 1 marks the score stored and -1 marks it unsaved; any other value sets neither
      // flag.
      result.stored = saved == 1;
      result.unsaved = saved == -1;
    }
  }
  // The best still shows for this run; the player learns it will not last.
  if (result.unsaved) {
    DrawTextFormatWithFont(160, 280, color[COLOR_WHITE], font[3], "ハイスコアを保存できませんでした");
  }

  DrawMenu(320, 320, "", items, &result_cursor, COLOR_YELLOW);
  if (!DecidePressed()) return;
  switch (result_cursor) {
    case 0:
      // A restart does not read the file again: take the stored total as the
      // best, so the next game is measured against it and a lower total can
      // never replace it. (Taken only now, so the new best stays red for the
      // whole result screen.)
      ConfirmChoice(320, 320, "", items, &result_cursor, MenuAction::kNewGame);
      if (result.stored) high_score = result.total;
      break;
    case 1:
      ConfirmChoice(320, 320, "", items, &result_cursor, MenuAction::kBackToTitle);
      break;
    default:
      ConfirmChoice(320, 320, "", items, &result_cursor, MenuAction::kNone);
      PrintScreenLog("不明なメニューが選択されました\n");
      break;
  }
  result_cursor = 0;
}

// The title fade lowers fade_volume by 1 on entry and then by 2 each pass until it reaches 0 or
// below. With a volume of 100 it runs 99, 97, ..., 1, which takes 50 passes before the new game
// starts.
ControlRequest ControlMain() {
  switch (func_state) {
    case STATE_TITLE:
      if (title.fade_state == 1) {
        title.fade_state = 3;
        title.fade_volume -= 1;
      } else if (title.fade_state == 3) {
        SetSoundVolume(title.fade_volume, title.title_music.handle);
        title.fade_volume -= 2;
        if (title.fade_volume <= 0) {
          title.decided = 0;
          title.fade_volume = config.volume;
          StopSoundHandle(title.title_music.handle);
          func_state = STATE_NEW_GAME;
        }
      }
      // Quitting is allowed only while no fade runs. The cancel sound is requested so the loop
      // plays it before it ends.
      if (title.fade_state == 0 && CancelPressed()) {
        RequestSound(SE_CANCEL);
        request.quit = true;
      }
      break;
    case STATE_PLAY:
      // Only Escape pauses play. The music position is saved for ResumePlay, and the capture takes
      // this pass's play frame.
      if (CheckStateKey(KEY_ESCAPE) == 1) {
        RequestSound(SE_PAUSE);
        bgm_position = GetSoundPositionMs(bgm.handle);
        StopSoundHandle(bgm.handle);
        CapturePauseImage();
        func_state = STATE_PAUSE;
      }
      break;
    case STATE_PAUSE:
      PauseMain();
      break;
    case STATE_RESULT:
      ResultMain();
      // Cancel leaves for the title at any time on the result screen, even before its menu
      // appears; the menu's own cancel adds only its 200 ms wait.
      if (CancelPressed()) request.then = MenuAction::kBackToTitle;
      break;
    default:
      break;
  }
  // The request is reset after it is handed over, so nothing carries into the next pass.
  const ControlRequest made = request;
  request = ControlRequest{};
  return made;
}
