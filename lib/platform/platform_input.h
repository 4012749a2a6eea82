// platform_input.h - joypads as the platform sees them.
//
// The keyboard needs nothing here: key presses arrive as KeyDown/KeyUp
// events (platform.h) already carrying the library's key codes, and the
// input module keeps the state. Pads are polled: the platform reports raw
// readings and the input module turns them into the library's ranges, so
// every back-end gets the same conversion, dead zone and clamping.
#pragma once

#include <cstdint>

namespace ferro::plat {

constexpr int kPadRawAxes = 8;      // X, Y, Z, X-rot, Y-rot, Z-rot, slider 0, slider 1
constexpr int kPadRawHats = 4;
constexpr int kPadRawButtons = 32;

// Hat directions as a bit set; 0 is centred.
enum PadHatBits { kHatUp = 1, kHatRight = 2, kHatDown = 4, kHatLeft = 8 };

// One reading of a pad. The counts are what the device claims to have and
// may exceed the arrays; readers use at most the array sizes.
struct PadRaw {
  int axis_count;
  int axes[kPadRawAxes];  // 0..65535, centre 32767/32768
  int hat_count;
  int hats[kPadRawHats];  // PadHatBits
  int button_count;
  uint8_t buttons[kPadRawButtons];  // non-zero while held
};

struct PadNames {
  char instance[260];  // CP932
  char product[260];   // CP932
};

// Starts the pad service; false when there is none (no pads, ever).
bool PadsStart();
void PadsEnd();
// Pads attached now, in the platform's order. Their device indexes are the
// ones a PadAdded event carries.
int PadDeviceCount();
// Opens the pad of a device index and returns its id (>= 0), the one a
// PadRemoved event carries; a pad already open gives its id again. -1 on
// failure.
int PadOpen(int device_index, PadNames *names);
void PadClose(int id);
// Reads an open pad; false when it is gone.
bool PadRead(int id, PadRaw *raw);

}  // namespace ferro::plat
