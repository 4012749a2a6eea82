// library.cpp - core's share of start-up and shut-down, message processing
// and the message thread. The order of the whole library's start-up and
// shut-down lives above core, in lib/runtime.
#include "core/library.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/input.h"
#include "core/lock.h"
#include "core/log.h"
#include "core/memory.h"
#include "ferro.h"
#include "platform/platform.h"
#include "platform/platform_file.h"

namespace ferro {
namespace {

LibraryState *g_state = new LibraryState;  // never destroyed: threads may
                                           // still read it at process exit
UpperLayerHooks g_upper = {};
std::atomic<FerroFatalErrorHandler> g_fatal_handler{nullptr};

// The settings that survive the reset at the start of InitLibrary.
struct PreStartSettings {
  int windowed;
  char window_title[256];
  char class_name[256];
  bool create_visible;
};

PreStartSettings SaveSettings() {
  const LibraryState &s = *g_state;
  PreStartSettings p;
  p.windowed = s.windowed;
  memcpy(p.window_title, s.window_title, sizeof p.window_title);
  memcpy(p.class_name, s.class_name, sizeof p.class_name);
  p.create_visible = s.create_visible;
  return p;
}

void ResetState() {
  const PreStartSettings saved = SaveSettings();
  LibraryState &s = *g_state;
  s.start_directory[0] = 0;
  s.main_thread_id = 0;
  s.initialising = s.initialised = s.ending = false;
  s.end_requested = 0;
  s.close_posted = s.window_created = s.active = s.window_mode_active = false;
  s.mode_change_in_progress = s.display_change_seen = s.in_message_processing = false;
  s.desktop_width = s.desktop_height = s.desktop_depth = 0;
  s.counter_frequency = 0;
  s.use_counter = false;
  s.message_thread_ended = 0;
  s.toggle_requested = false;
  s.windowed = saved.windowed;
  memcpy(s.window_title, saved.window_title, sizeof s.window_title);
  memcpy(s.class_name, saved.class_name, sizeof s.class_name);
  s.create_visible = saved.create_visible;
}

void MessageThreadMain() {
  LibraryState &s = *g_state;
  while (s.end_requested.load() != 1) {
    if (!LockAcquireOrGiveUp(&s.end_requested)) break;
    const int result = ProcessMessageImpl();
    LockRelease();
    if (result < 0) break;
    plat::SleepMs(17);
  }
  LockLeaveQueue();
  s.message_thread_ended = 1;
}

}  // namespace

void StartMessageThread() {
  LibraryState &s = *g_state;
  if (!plat::WantsServiceThread()) return;
  try {
    s.message_thread = std::thread(MessageThreadMain);
  } catch (...) {
    WriteLog("ProcessMessage をひたすら呼びつづけるスレッドの立ち上げに失敗しました\n");
  }
}

namespace {

void StopMessageThread() {
  LibraryState &s = *g_state;
  if (!s.message_thread.joinable()) return;
  // The thread may be queued for the lock we hold; it gives up once the end
  // is requested, so let go of the lock while it finishes.
  s.end_requested = 1;
  int depth = 0;
  while (LockOwner() == CurrentThreadId()) {
    LockRelease();
    depth++;
  }
  s.message_thread.join();
  for (int i = 0; i < depth; i++) LockAcquire();
}

// COM has no counterpart here, but the log keeps its lines; the end line
// belongs to a start, so a second EndLibrary does not write it again.
bool g_com_started = false;

void LogComStart() {
  WriteLog("ＣＯＭの初期化... ");
  WriteLog("成功しました\n");
  g_com_started = true;
}

void LogComEnd() {
  if (!g_com_started) return;
  WriteLog("ＣＯＭを終了... 完了\n");
  g_com_started = false;
}

}  // namespace

LibraryState &Library() { return *g_state; }

void SetUpperLayerHooks(const UpperLayerHooks &hooks) { g_upper = hooks; }

bool CoreStartBegin() {
  LibraryState &s = *g_state;
  if (s.initialised || s.initialising) return false;
  ResetState();
  s.initialising = true;
  return true;
}

void CoreOpenLog() {
  LibraryState &s = *g_state;
  if (!plat::GetNativeFolder(s.start_directory, sizeof s.start_directory)) s.start_directory[0] = 0;
  SetLogFolder(s.start_directory);
  CreateLogFile();
}

bool CoreDepthSupported(int screen_depth) {
  LibraryState &s = *g_state;
  int dw = 0, dh = 0, depth = 0;
  plat::DesktopMode(&dw, &dh, &depth);
  if ((depth == 24 && s.windowed == 1) || screen_depth == 24) {
    WriteLog("Ｆｅｒｒｏライブラリは２４ビットカラーモードに対応していません\n");
    s.initialising = false;
    return false;
  }
  return true;
}

void CoreLogSystem() {
  LibraryState &s = *g_state;
  s.counter_frequency = plat::CounterFrequency();
  s.use_counter = s.counter_frequency != 0;
  LogSystemInformation();
  LogComStart();
}

void CoreStartFailed() {
  LibraryState &s = *g_state;
  s.end_requested = 1;
  s.initialising = false;
}

void CoreStarted() {
  LibraryState &s = *g_state;
  s.initialised = true;
}

void CoreRaiseFullScreenWindow() {
  if (!g_state->windowed) plat::WindowRaise();
}

void CoreStartFinish() { g_state->initialising = false; }

void CoreEndBegin() {
  ScreenLogEnd();
  g_state->ending = true;
}

void CoreEndFinish() {
  LibraryState &s = *g_state;
  WindowShutDown();
  StopMessageThread();
  LogComEnd();
  s.initialised = false;
  // A start folder that vanished leaves nothing to restore.
  if (s.start_directory[0]) plat::SetNativeFolder(s.start_directory);
  FileSystemEnd();
  DumpAllocations();
  s.ending = false;
}

int ProcessMessageImpl() {
  LibraryState &s = *g_state;
  if (s.in_message_processing) return 0;
  if (!s.window_created) return s.end_requested == 1 ? -1 : 0;

  const bool main_thread = CurrentThreadId() == s.main_thread_id;
  if (main_thread) {
    s.in_message_processing = true;
    int dispatched_in_pass = 0;
    bool idle_pass = false;
    for (;;) {
      if ((s.close_posted || s.active) && (idle_pass || s.end_requested == 1)) break;
      if (!s.active) plat::SleepMs(1);
      int taken = 0;
      plat::Event e;
      while (plat::PollEvent(&e)) {
        WindowHandleEvent(static_cast<int>(e.type), e.code, e.pad);
        taken++;
        if (++dispatched_in_pass == 5) {
          dispatched_in_pass = 0;
          break;
        }
      }
      idle_pass = taken == 0;
      if (!s.active) {
        if (g_upper.sound_step) g_upper.sound_step();
        plat::SleepMs(1);
      }
      if (s.end_requested == 1) break;
    }
    s.in_message_processing = false;
    if (s.toggle_requested) {
      s.toggle_requested = false;
      ChangeWindowModeImpl(s.windowed ? 0 : 1);
    }
  }

  if (g_upper.sound_step) g_upper.sound_step();
  InputServiceStep();
  return s.end_requested == 1 ? -1 : 0;
}

void WaitWhileInactive() {
  LibraryState &s = *g_state;
  if (s.mode_change_in_progress || s.active || !s.window_created) return;
  while (ProcessMessageImpl() == 0 && !s.active) {
  }
  RestoreAfterInactive();
}

void FatalError(const char *message) {
  WriteLog(message);
  WriteLog("\n");
  if (g_upper.end_library) g_upper.end_library();
  LockDestroy();
  // The program's handler may end the process its own way; if it returns,
  // the process ends as by default, since the caller cannot go on.
  if (FerroFatalErrorHandler handler = g_fatal_handler.load()) handler(message);
  std::_Exit(-1);
}

void FatalErrorFormat(const char *format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  FatalError(buffer);
}

void ScreenSize(int *width, int *height) {
  *width = 640;
  *height = 480;
  if (g_upper.screen_size) g_upper.screen_size(width, height);
}

void RestoreAfterInactive() {
  if (g_upper.restore_after_inactive) g_upper.restore_after_inactive();
}

int ScreenWidthForLog() {
  int w, h;
  ScreenSize(&w, &h);
  return w;
}

int ScreenHeightForLog() {
  int w, h;
  ScreenSize(&w, &h);
  return h;
}

bool LibraryReadyForScreenLog() { return g_state->initialised && g_state->window_created; }

}  // namespace ferro

//--- Public operations -------------------------------------------------------

extern "C" int SetFatalErrorHandler(FerroFatalErrorHandler handler) {
  ferro::g_fatal_handler.store(handler);
  return 0;
}

extern "C" int ProcessMessage(void) { return ferro::Locked(ferro::ProcessMessageImpl); }
