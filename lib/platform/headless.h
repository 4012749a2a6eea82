// headless.h - controls of the headless back-end (link ferro_headless).
//
// The headless back-end has a virtual millisecond clock that moves only
// when the program sleeps or when these controls move it, a scripted event
// queue in place of a keyboard, pads and a window, and an in-memory present
// that keeps the last frame.
#pragma once

#include <cstdint>
#include <vector>

namespace ferro::headless {

// Virtual monotonic clock, in milliseconds.
void SetClock(uint32_t ms);
void AdvanceClock(uint32_t ms);
uint32_t Clock();
// UTC time that corresponds to virtual clock 0 (ms since 1970-01-01).
void SetUtcBase(int64_t utc_ms);

// Scripted input: a key code of the library's 256-code table, a pad button
// (0-based) or a pad direction, pressed or released.
void PushKey(int code, bool down);
void PushPadButton(int pad, int button, bool down);
enum class PadDirection { Up, Down, Left, Right };
void PushPadDirection(int pad, PadDirection dir, bool down);
// Virtual pads (1..8) are plugged in by their first scripted press and take
// the library's pad numbers in that order, as real pads do; this pulls one
// out again.
void UnplugPad(int pad);
// Whether the pad service can be started (it can unless this says no); a
// library started without it reads the keyboard alone.
void SetPadServiceAvailable(bool available);
// As if the user closed the window.
void CloseWindow();
// As if the window lost or regained focus.
void SetFocus(bool focused);

// The last presented frame (32-bit XRGB, tightly packed); empty before the
// first present.
struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint64_t serial = 0;  // number of presents so far
};
const Frame &LastFrame();

// Forgets every event, the frame and the window, and sets the clock to 0;
// for tests that start the library more than once.
void Reset();

}  // namespace ferro::headless
