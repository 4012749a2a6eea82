// input.h - the keyboard and the joypads: the steps the library's lifecycle
// and window call, and the conversions behind GetPadButtons.
#pragma once

#include <cstdint>

#include "platform/platform_input.h"

namespace ferro {

// Starts the keyboard and pads; 0 or -1 (start-up then fails).
int InputStart();
void InputEnd();
// The pad vibration step run by ProcessMessage.
void InputServiceStep();
// The window was activated or switched mode: re-acquire the devices.
void InputReacquire();
// A platform key or pad event reached the window (from ProcessMessage).
void InputHandleEvent(int type, int code, int pad);

//--- Pad state ----------------------------------------------------------------

constexpr int kMaxPads = 8;

// A pad as the library keeps it: six axes in -1000..1000, two sliders, four
// point-of-view hats (hundredths of a degree clockwise from up, 0xFFFFFFFF
// when centred) and 32 buttons (bit 7 set while held).
struct PadState {
  int32_t axes[6];  // X, Y, Z, X-rot, Y-rot, Z-rot
  int32_t sliders[2];
  uint32_t povs[4];
  uint8_t buttons[32];
};
static_assert(sizeof(PadState) == 80, "the pad state is 80 bytes");

constexpr uint32_t kPovCentred = 0xFFFFFFFFu;

// A raw axis reading (0..65535; anything else is clamped) in -1000..1000:
// the middle quarter of the travel is the dead zone.
int PadAxisFromRaw(int raw);
// A raw reading in the library's ranges; nonsense is clamped, never indexed.
void PadStateFromRaw(const plat::PadRaw &raw, PadState *state);
// The direction and button bits of GetPadButtons for a pad.
int PadBitsFromState(const PadState &state);
// The bits of GetPadButtons for the keyboard (keys: bit 7 = down).
int KeyboardPadBits(const uint8_t keys[256]);

// GetPadButtons' "merge with the keyboard" flag.
constexpr int kPadSelectKeyboard = 0x1000;

}  // namespace ferro
