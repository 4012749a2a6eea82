// library.h - the library's global state, start-up, shut-down and the
// message processing every frame goes through.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace ferro {

constexpr const char *kLibraryVersion = "2.24c";

struct LibraryState {
  // Settings that may be made before InitLibrary (kept across its reset).
  int windowed = 0;
  bool vsync = true;         // frames shown in step with the display
  bool fill_display = false; // scaled as large as fits, not in whole steps
  char window_title[256] = {};
  char class_name[256] = {};
  bool create_visible = false;

  char start_directory[4096] = {};
  int main_thread_id = 0;
  bool initialising = false;
  bool initialised = false;
  bool ending = false;
  std::atomic<int> end_requested{0};
  bool close_posted = false;
  bool window_created = false;
  bool active = false;
  bool window_mode_active = false;  // laid out as a window
  bool mode_change_in_progress = false;
  bool display_change_seen = false;
  bool in_message_processing = false;
  bool instance_locked = false;
  bool toggle_requested = false;  // Alt+Enter seen

  int desktop_width = 0, desktop_height = 0, desktop_depth = 0;

  uint64_t counter_frequency = 0;
  bool use_counter = false;
  bool has_tsc = false;
  uint64_t cpu_counts_per_second = 0;
  int cpu_mhz = 0;
  bool has_mmx = false;

  std::thread message_thread;
  std::atomic<int> message_thread_ended{0};
};

LibraryState &Library();

// Implementations (the lock is held by the caller). Start-up and shut-down
// of the whole library are in lib/runtime (runtime.h).
int ProcessMessageImpl();

//--- The layers above core ----------------------------------------------------
// The screen and the sound sit above core, yet the message processing, the
// window and a fatal error must reach them. The runtime hands core these
// before start-up; until then core does without (a 640 x 480 screen).
struct UpperLayerHooks {
  void (*screen_size)(int *width, int *height);
  // The window is active again: surfaces and pictures come back.
  void (*restore_after_inactive)();
  // One step of sound streaming.
  void (*sound_step)();
  // The whole library's shut-down, for FatalError.
  int (*end_library)();
};
void SetUpperLayerHooks(const UpperLayerHooks &hooks);
void ScreenSize(int *width, int *height);
void RestoreAfterInactive();

//--- Core's steps of start-up and shut-down, in the order the runtime calls
// them -------------------------------------------------------------------------
// false when the library runs or is starting; otherwise clears the state
// (keeping the settings made before start-up) and marks it starting.
bool CoreStartBegin();
// Records the start folder and creates the log file there.
void CoreOpenLog();
// Refuses a 24-bit desktop in a window or a 24-bit screen (logged).
bool CoreDepthSupported(int screen_depth);
// Counter frequency, the system information lines and COM's line.
void CoreLogSystem();
void StartMessageThread();
void CoreStarted();
void CoreRaiseFullScreenWindow();
void CoreStartFinish();
// A failed start-up: the end is requested and the start is over.
void CoreStartFailed();
// Shut-down before the layers above end, and after them.
void CoreEndBegin();
void CoreEndFinish();

// Every drawing, flip and input read calls this first: while the window is
// inactive it keeps processing messages (and sound) until it is active again
// or the end is requested.
void WaitWhileInactive();

// Logs the message, shuts the library down and ends the process with -1.
[[noreturn]] void FatalError(const char *message);
[[noreturn]] void FatalErrorFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Window (window.cpp).
int WindowStartUp();
void WindowShutDown();
int ChangeWindowModeImpl(int windowed);
// Handles one platform event inside ProcessMessage.
void WindowHandleEvent(int type, int code, int pad);

// System information lines of start-up (system_info.cpp).
void LogSystemInformation();

// Random generator (random.cpp).
void SeedRandomImpl(uint32_t seed);
uint32_t NextRandomWord();
int RandomUpToImpl(int n);
// Returns the generator to its never-seeded state (tests).
void RandomForgetSeed();

// The screen size for the on-screen log, and whether it can be prepared.
int ScreenWidthForLog();
int ScreenHeightForLog();
bool LibraryReadyForScreenLog();

}  // namespace ferro
