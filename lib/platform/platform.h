// platform.h - everything the library needs from the operating system.
//
// Two back-ends implement this interface: lib/platform/sdl (SDL2, for
// players) and lib/platform/headless (virtual clock, scripted input,
// in-memory present, for tests, the simulator and benchmarks). Code in
// lib/platform/common is shared by both (Linux system queries, text
// conversion). Nothing outside lib/platform includes an OS or SDL header.
//
// Services grow per subsystem in headers of their own beside this one
// (platform_input.h, platform_audio.h, platform_glyph.h ...); this header
// keeps the clock, the window and its events.
#pragma once

#include <cstdint>

namespace ferro::plat {

//--- Back-end ---------------------------------------------------------------

// "sdl" or "headless".
const char *BackendName();
// Whether the library should run its message thread (a 17 ms service loop).
// The headless back-end keeps every service on the game thread so that runs
// are deterministic.
bool WantsServiceThread();

//--- Clocks -----------------------------------------------------------------

// Milliseconds of a monotonic clock, wrapping at 2^32.
uint32_t MillisecondCount();
// A high-resolution monotonic counter and its frequency (counts/second).
uint64_t CounterValue();
uint64_t CounterFrequency();
// Sleeps. On the headless back-end a sleep of the clock's owner thread (the
// first thread that asked for the time) advances the virtual clock instead.
void SleepMs(int ms);
// True when the clock is virtual (headless): it moves only when slept.
bool ClockIsVirtual();
// UTC wall-clock time in milliseconds since 1970-01-01.
int64_t UtcMilliseconds();

//--- System facts for the start-up log (lib/platform/common/system.cpp) ----

struct SystemInfo {
  char os_name[64];      // kernel name, e.g. "Linux"
  char os_release[64];   // kernel release
  char os_version[128];  // kernel build text
  int build;             // first number of the release's patch level
  uint64_t total_ram;    // bytes
  uint64_t avail_ram;    // bytes
};
void QuerySystem(SystemInfo *info);

struct CpuInfo {
  bool has_cpuid;
  bool has_tsc;
  bool has_mmx;
  char vendor[13];
  char brand[49];  // empty when the CPU reports none
};
void QueryCpu(CpuInfo *info);
uint64_t ReadTimeStampCounter();
// Processors this process may run on (at least 1).
int ProcessorCount();

//--- Environment ---------------------------------------------------------------

// The value of an environment variable, nullptr when it is not set.
const char *EnvironmentValue(const char *name);

//--- Window -----------------------------------------------------------------

struct WindowConfig {
  const char *title_utf8;
  int width, height;  // client area = the library's screen size
  bool fullscreen;
  bool visible;
  bool vsync;  // present in step with the display's vertical blank
  bool fill;   // scale as large as fits instead of in whole steps
};

// Desktop size and depth; false when there is no display at all.
bool DesktopMode(int *width, int *height, int *depth);
bool WindowOpen(const WindowConfig &config);
void WindowClose();
bool WindowIsOpen();
void WindowSetTitle(const char *title_utf8);
// Switches between a centred window and desktop full screen; true when done.
bool WindowSetFullscreen(bool fullscreen);
void WindowSetCursorVisible(bool visible);
void WindowRaise();
void SetScreenSaverEnabled(bool enabled);

// The double-start check: false when another instance holds the name. The
// SDL back-end uses a per-user lock that dies with its process (a crash
// never leaves it behind); the headless one only refuses a second holder
// inside the same process, so test programs running side by side never
// meet each other.
bool InstanceLockAcquire(const char *name_utf8);
void InstanceLockRelease();
// The per-user named lock behind the SDL back-end's check (common).
bool NamedLockAcquire(const char *name_utf8);
void NamedLockRelease();

//--- Events -----------------------------------------------------------------

enum class EventType {
  None,
  CloseRequested,  // the user asked to close the window
  FocusGained,
  FocusLost,
  Exposed,         // the window needs repainting
  DisplayChanged,  // the desktop mode changed
  ModeSwitched,    // a full-screen/window switch has completed
  KeyDown,         // code = library key code (0..255)
  KeyUp,
  PadAdded,        // pad = device index
  PadRemoved,
  ToggleFullscreen // the user pressed Alt+Enter
};

struct Event {
  EventType type;
  int code;
  int pad;
};

// Takes the next pending event; false when none is waiting.
bool PollEvent(Event *event);

//--- Presenting -------------------------------------------------------------

// Shows a frame of 32-bit XRGB pixels (pitch in bytes).
void Present(const uint32_t *pixels, int width, int height, int pitch);
// The window's own buffer for the next frame, for a caller that fills it
// in parts, from any threads, before PresentWritten shows it: width x
// height XRGB pixels, *pitch bytes a row. Called and shown on the thread
// that presents. nullptr when the back-end has none to lend now: Present
// the frame instead.
uint32_t *PresentBuffer(int width, int height, int *pitch);
// Shows the frame written into the buffer PresentBuffer lent.
void PresentWritten();

}  // namespace ferro::plat
