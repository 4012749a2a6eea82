// window.cpp - the library's one window: start-up, mode switches, the
// effects of its events, and shut-down.
#include <cstdio>
#include <cstring>

#include "core/input.h"
#include "core/library.h"
#include "core/lock.h"
#include "core/log.h"
#include "core/memory.h"
#include "ferro.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace ferro {
namespace {

void LogMemoryStatus() {
  plat::SystemInfo info;
  plat::QuerySystem(&info);
  // Read as unsigned 32-bit counts, as the log always has.
  const double total = static_cast<uint32_t>(info.total_ram > 0xFFFFFFFFu ? 0xFFFFFFFFu : info.total_ram) / 1048576.0;
  const double avail = static_cast<uint32_t>(info.avail_ram > 0xFFFFFFFFu ? 0xFFFFFFFFu : info.avail_ram) / 1048576.0;
  WriteLogFormat("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", total, avail);
  WriteLog("\n");
}

// Counts, for at most a second, how often the millisecond clock and the
// high-resolution counter change, and picks the finer one.
void TestTimers() {
  // Does nothing when there is no high-resolution counter. Otherwise it may switch
  // MicrosecondCount over to the millisecond clock by clearing use_counter.
  LibraryState &s = Library();
  if (!s.use_counter) return;
  WriteLog("タイマーの精度を検査します\n");
  const uint32_t start = plat::MillisecondCount();
  uint32_t last_ms = start;
  uint64_t last_counter = plat::CounterValue();
  int ms_changes = 0, counter_changes = 0;
  // Sampling stops after one second, when either clock has changed 60 times, or when message
  // processing returns non-zero.
  while (plat::MillisecondCount() - start < 1000 && ms_changes < 60 && counter_changes < 60) {
    if (ProcessMessageImpl() != 0) break;
    if (plat::ClockIsVirtual()) plat::SleepMs(1);
    const uint32_t now_ms = plat::MillisecondCount();
    const uint64_t now_counter = plat::CounterValue();
    if (now_ms != last_ms) ms_changes++;
    if (now_counter != last_counter) counter_changes++;
    last_ms = now_ms;
    last_counter = now_counter;
  }
  WriteLogLine("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", ms_changes, counter_changes);
  WriteLog(" ");
  // The millisecond clock is chosen only when it changed strictly more often; a tie keeps the
  // counter.
  if (ms_changes > counter_changes) {
    WriteLogLine("マルチメディアタイマーを使用します タイマー分解能 : %d.00 ms ", 1);
    s.use_counter = false;
  } else {
    WriteLogLine("パフォーマンスカウンターを使用します タイマー分解能 : %lf KHz ", s.counter_frequency * 0.001);
  }
  WriteLog(" ");
}

int CreateMainWindow() {
  LibraryState &s = Library();
  WriteLog("ウインドウクラスを登録します... ");
  WriteLog("登録に成功しました\n");
  // The title defaults to "Ferro" when empty. It is stored as CP932 and converted to UTF-8 only
  // for the platform.
  if (!s.window_title[0]) snprintf(s.window_title, sizeof s.window_title, "Ferro");
  int width, height;
  ScreenSize(&width, &height);
  if (s.windowed) {
    WriteLog("ウインドウモード起動用のウインドウを作成します\n");
    // window_mode_active drives ApplyCursorRule: the cursor is shown in windowed mode and hidden
    // in full screen.
    s.window_mode_active = true;
  } else {
    WriteLog("フルスクリーンモード用のウインドウを作成します\n");
    s.window_mode_active = false;
  }
  const std::string title = plat::Cp932ToUtf8(s.window_title);
  plat::WindowConfig config{title.c_str(), width, height, !s.windowed, true, s.vsync, s.fill_display};
  if (!plat::WindowOpen(config)) {
    s.end_requested = 1;
    // WriteLog returns -1, so a failure both sets end_requested and returns -1.
    return WriteLog("ウインドウの作成に失敗しました\n");
  }
  s.window_created = true;
  return 0;
}

void ApplyCursorRule() {
  // Visibility follows window_mode_active, so every mode change must update that flag before
  // calling this.
  plat::WindowSetCursorVisible(Library().window_mode_active);
}

}  // namespace

int WindowStartUp() {
  LibraryState &s = Library();
  if (!s.class_name[0]) {
    // The class name also names the instance lock below. It comes from the title, or from a fixed
    // string when the title is empty, so two programs with the same title count as one instance.
    snprintf(s.class_name, sizeof s.class_name, "%s", s.window_title[0] ? s.window_title : "D123987X");
  }
  s.main_thread_id = CurrentThreadId();
  LogMemoryStatus();

  if (!plat::DesktopMode(&s.desktop_width, &s.desktop_height, &s.desktop_depth)) {
    s.end_requested = 1;
    return WriteLog("ウインドウの作成に失敗しました\n");
  }
  s.counter_frequency = plat::CounterFrequency();
  // A frequency of 0 means no counter; TestTimers then returns at once and MicrosecondCount uses
  // the millisecond clock.
  s.use_counter = s.counter_frequency != 0;
  TestTimers();
  // Seeding from the millisecond clock gives each run a different sequence unless SeedRandom is
  // called later.
  SeedRandomImpl(plat::MillisecondCount());
  plat::SetScreenSaverEnabled(false);

  WriteLog("ソフトの二重起動検査... ");
  const std::string lock_name = plat::Cp932ToUtf8(s.class_name);
  // The lock is taken before any window exists, so a second copy ends without opening one.
  if (!plat::InstanceLockAcquire(lock_name.c_str())) {
    s.end_requested = 1;
    return WriteLog("二重起動されています、ソフトを終了します\n");
  }
  s.instance_locked = true;
  WriteLog("二重起動はされていませんでした\n");

  // When the window fails, end_requested is already set and the instance lock stays held until
  // WindowShutDown.
  if (CreateMainWindow() != 0) return -1;

  s.close_posted = false;
  s.active = true;
  if (!s.windowed) {
    WriteLog("カーソルを不可視にしました\n");
  }
  WriteLog("ＩＭＥを無効にしました\n");
  ApplyCursorRule();

  plat::WindowRaise();
  const uint32_t start = plat::MillisecondCount();
  // Pumps messages for 200 ms after raising the window, so the events it produced at opening are
  // handled before start-up returns.
  while (plat::MillisecondCount() - start < 200) {
    ProcessMessageImpl();
    plat::SleepMs(1);
  }
  return 0;
}

void WindowShutDown() {
  LibraryState &s = Library();
  // Returns early when no window exists, which also makes a second call do nothing.
  if (!s.window_created) return;
  plat::SetScreenSaverEnabled(true);
  plat::WindowSetCursorVisible(true);
  // The CloseRequested event writes these same three lines and sets close_posted, so they appear
  // only once.
  if (!s.close_posted) {
    s.close_posted = true;
    WriteLog("ウインドウを閉じようとしています\n");
    WriteLog("ウインドウが破棄されようとしています\n");
    WriteLog("ソフトを終了する準備が整いました\n");
  }
  plat::WindowClose();
  s.end_requested = 1;
  s.window_created = false;
  if (s.instance_locked) {
    plat::InstanceLockRelease();
    s.instance_locked = false;
  }
}

// Events that are neither window nor display events go to the input module.
void WindowHandleEvent(int type, int code, int pad) {
  LibraryState &s = Library();
  switch (static_cast<plat::EventType>(type)) {
    case plat::EventType::CloseRequested:
      WriteLog("ウインドウを閉じようとしています\n");
      WriteLog("ウインドウが破棄されようとしています\n");
      WriteLog("ソフトを終了する準備が整いました\n");
      s.close_posted = true;
      s.end_requested = 1;
      break;
    case plat::EventType::FocusGained:
      s.active = true;
      RestoreAfterInactive();
      InputReacquire();
      break;
    case plat::EventType::FocusLost:
      s.active = false;
      break;
    case plat::EventType::DisplayChanged:
    case plat::EventType::ModeSwitched:
      // ChangeWindowModeImpl waits on this flag to learn that a switch has finished.
      s.display_change_seen = true;
      break;
    case plat::EventType::ToggleFullscreen:
      // Switched once the message loop is done with this batch.
      s.toggle_requested = true;
      break;
    default:
      InputHandleEvent(type, code, pad);
      break;
  }
}

int ChangeWindowModeImpl(int windowed) {
  LibraryState &s = Library();
  WriteLog("ChangeWindowMode実行 \n");
  // Any non-zero value counts as windowed, so 2 and 1 are the same request.
  windowed = windowed != 0;
  if (windowed == s.windowed) return 0;
  s.create_visible = true;
  s.windowed = windowed;
  WriteLog(windowed ? "ウインドウモードフラグが立てられました\n" : "ウインドウモードフラグが倒されました\n");
  // Before the window exists only the flag changes, and CreateMainWindow reads it when the window
  // is opened.
  if (!s.window_created) return 0;

  s.mode_change_in_progress = true;
  // Cleared before the switch, so only a display event produced by this switch ends the wait
  // below.
  s.display_change_seen = false;
  if (windowed) {
    WriteLog("ウインドウスタイルをウインドウモード用に変更します... ");
  } else {
    WriteLog("ウインドウスタイルをフルスクリーンモード用に変更します... ");
  }
  const bool ok = plat::WindowSetFullscreen(!windowed);
  // The mode flags are updated even when the platform switch fails, and the failure is reported
  // only through the -1 returned at the end.
  s.window_mode_active = windowed != 0;
  ApplyCursorRule();
  WriteLog("完了\n");
  // The switch has completed once the platform says so; without a report
  // the wait ends after a second.
  const uint32_t start = plat::MillisecondCount();
  while (!s.display_change_seen && s.end_requested != 1 && plat::MillisecondCount() - start < 1000) {
    if (ProcessMessageImpl() != 0) break;
    plat::SleepMs(1);
  }
  s.mode_change_in_progress = false;
  // Input is reacquired after every switch, whether it succeeded or not.
  InputReacquire();
  return ok ? 0 : -1;
}

}  // namespace ferro

extern "C" int ChangeWindowMode(int windowed) {
  return ferro::Locked([&] { return ferro::ChangeWindowModeImpl(windowed); });
}

extern "C" int SetWaitVSync(int flag) {
  return ferro::Locked([&] {
    // Stored only; CreateMainWindow passes it to the platform when the window is opened.
    ferro::Library().vsync = flag != 0;
    return 0;
  });
}

extern "C" int SetDisplayScaling(int mode) {
  return ferro::Locked([&] {
    // Any value other than 0 or 1 is refused with -1, and the setting is left unchanged.
    if (mode != 0 && mode != 1) return -1;
    ferro::Library().fill_display = mode == 1;
    return 0;
  });
}

extern "C" int SetWindowTitle(const char *title) {
  return ferro::Locked([&] {
    ferro::LibraryState &s = ferro::Library();
    snprintf(s.window_title, sizeof s.window_title, "%s", title ? title : "");
    // A null title stores an empty string. A title longer than the buffer is cut short, and an
    // open window is retitled at once.
    if (s.window_created) ferro::plat::WindowSetTitle(ferro::plat::Cp932ToUtf8(s.window_title).c_str());
    return 0;
  });
}
