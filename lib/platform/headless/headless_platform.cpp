// headless_platform.cpp - a platform without a display: a virtual clock, a
// scripted event queue and an in-memory present.
//
// The virtual clock moves only when its owner thread (the first thread that
// sleeps or asks for the time... in practice the game's main thread) sleeps,
// or when a test moves it. Sleeps of other threads pass in real time and
// leave the virtual clock alone, so a run is the same whatever the machine
// does meanwhile.
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/headless.h"
#include "platform/headless/headless_internal.h"
#include "platform/platform.h"

namespace ferro {
namespace {

struct HeadlessState {
  std::mutex mutex;
  std::atomic<uint32_t> clock_ms{0};
  std::atomic<int64_t> utc_base{1767225600000};  // 2026-01-01T00:00:00Z
  std::thread::id clock_owner;
  bool has_owner = false;
  std::deque<plat::Event> events;
  bool window_open = false;
  bool focused = true;
  headless::Frame frame;
  bool instance_locked = false;
};
HeadlessState &State() {
  static HeadlessState *state = new HeadlessState;
  return *state;
}

bool IsClockOwner() {
  HeadlessState &s = State();
  std::lock_guard<std::mutex> g(s.mutex);
  if (!s.has_owner) {
    s.clock_owner = std::this_thread::get_id();
    s.has_owner = true;
  }
  return s.clock_owner == std::this_thread::get_id();
}

void Push(plat::EventType type, int code, int pad) {
  HeadlessState &s = State();
  std::lock_guard<std::mutex> g(s.mutex);
  s.events.push_back({type, code, pad});
}

}  // namespace

//--- Platform interface -------------------------------------------------------
namespace plat {

const char *BackendName() { return "headless"; }
bool WantsServiceThread() { return false; }
bool ClockIsVirtual() { return true; }

uint32_t MillisecondCount() { return State().clock_ms.load(); }
uint64_t CounterValue() { return static_cast<uint64_t>(State().clock_ms.load()) * 1000u; }
uint64_t CounterFrequency() { return 1000000u; }

void SleepMs(int ms) {
  if (ms < 0) ms = 0;
  if (IsClockOwner()) {
    State().clock_ms.fetch_add(static_cast<uint32_t>(ms));
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? 1 : 0));
  }
}

int64_t UtcMilliseconds() { return State().utc_base.load() + State().clock_ms.load(); }

bool DesktopMode(int *width, int *height, int *depth) {
  *width = 1920;
  *height = 1080;
  *depth = 32;
  return true;
}

bool WindowOpen(const WindowConfig &) {
  HeadlessState &s = State();
  std::lock_guard<std::mutex> g(s.mutex);
  s.window_open = true;
  return true;
}

void WindowClose() {
  HeadlessState &s = State();
  std::lock_guard<std::mutex> g(s.mutex);
  s.window_open = false;
}

bool WindowIsOpen() {
  HeadlessState &s = State();
  std::lock_guard<std::mutex> g(s.mutex);
  return s.window_open;
}

void WindowSetTitle(const char *) {}
bool WindowSetFullscreen(bool) {
  Push(EventType::ModeSwitched, 0, 0);
  return true;
}
void WindowSetCursorVisible(bool) {}
void WindowRaise() {}
void SetScreenSaverEnabled(bool) {}

bool InstanceLockAcquire(const char *) {
  HeadlessState &s = State();
  std::lock_guard<std::mutex> g(s.mutex);
  if (s.instance_locked) return false;
  s.instance_locked = true;
  return true;
}

void InstanceLockRelease() {
  HeadlessState &s = State();
  std::lock_guard<std::mutex> g(s.mutex);
  s.instance_locked = false;
}

bool PollEvent(Event *event) {
  HeadlessState &s = State();
  std::lock_guard<std::mutex> g(s.mutex);
  if (s.events.empty()) return false;
  *event = s.events.front();
  s.events.pop_front();
  return true;
}

// The kept frame at the given size; the caller holds the state's lock.
static headless::Frame &SizedFrame(HeadlessState &s, int width, int height) {
  headless::Frame &f = s.frame;
  f.width = width;
  f.height = height;
  f.pixels.resize(static_cast<size_t>(width) * height);
  return f;
}

void Present(const uint32_t *pixels, int width, int height, int pitch) {
  HeadlessState &s = State();
  std::lock_guard<std::mutex> g(s.mutex);
  headless::Frame &f = SizedFrame(s, width, height);
  for (int y = 0; y < height; y++) {
    const auto *row = reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(pixels) + static_cast<size_t>(y) * pitch);
    std::copy(row, row + width, f.pixels.begin() + static_cast<size_t>(y) * width);
  }
  f.serial++;
}

// The kept frame is the buffer: it is whole again by PresentWritten.
uint32_t *PresentBuffer(int width, int height, int *pitch) {
  if (width <= 0 || height <= 0) return nullptr;
  HeadlessState &s = State();
  std::lock_guard<std::mutex> g(s.mutex);
  *pitch = width * 4;
  return SizedFrame(s, width, height).pixels.data();
}

void PresentWritten() {
  HeadlessState &s = State();
  std::lock_guard<std::mutex> g(s.mutex);
  s.frame.serial++;
}

}  // namespace plat

//--- Controls -----------------------------------------------------------------
namespace headless {

void SetClock(uint32_t ms) { State().clock_ms.store(ms); }
void AdvanceClock(uint32_t ms) { State().clock_ms.fetch_add(ms); }
uint32_t Clock() { return State().clock_ms.load(); }
void SetUtcBase(int64_t utc_ms) { State().utc_base.store(utc_ms); }

void PushKey(int code, bool down) { Push(down ? plat::EventType::KeyDown : plat::EventType::KeyUp, code & 0xFF, 0); }

void PushPlatformEvent(plat::EventType type, int code, int pad) { Push(type, code, pad); }

void CloseWindow() { Push(plat::EventType::CloseRequested, 0, 0); }

void SetFocus(bool focused) {
  Push(focused ? plat::EventType::FocusGained : plat::EventType::FocusLost, 0, 0);
}

const Frame &LastFrame() { return State().frame; }

void Reset() {
  HeadlessState &s = State();
  std::lock_guard<std::mutex> g(s.mutex);
  s.events.clear();
  s.frame = Frame();
  s.window_open = false;
  s.clock_ms.store(0);
  s.has_owner = false;
  s.instance_locked = false;
}

}  // namespace headless
}  // namespace ferro
