// screen.h - the screen's start-up and shut-down steps that the library's
// lifecycle calls, and the screen size.
#pragma once

#include <cstdint>

#include "graphics/image.h"
#include "graphics/memimg.h"

namespace ferro {

// Adjustments before start-up (InitLibrary step 2).
void GraphicsPreStart();
// Starts the screen with the main window; 0 or -1 (start-up then fails).
int GraphicsStart();
// Start-up is complete (InitLibrary step 15).
void GraphicsStartComplete();
// Start-up's warm-up of the drawing path (InitLibrary step 18).
void GraphicsWarmUp();
// Ends the screen and releases every graph.
void GraphicsEnd();
// Between start-up and shut-down of the screen. Graphs are made only then:
// start-up clears the graph table, shut-down releases every graph.
bool GraphicsStarted();
// After the window became active again: restore surfaces and pictures.
void GraphicsRestoreAfterInactive();
// The screen size (640 x 480 when none was set).
void GraphicsScreenSize(int *width, int *height);
// The screen's colour depth chosen by SetScreenMode (16 while none was set).
int GraphicsScreenDepth();

// The public screen operations without the lock.
int SetScreenModeImpl(int width, int height, int color_bits, int refresh_rate);
int EraseDrawScreenImpl();
int FlipScreenImpl();

// The renderer drew on the front screen: show it in the window now.
void ScreenPresentFront();
// The pixel layout of the screens (its palette for 8-bit screens); nullptr
// before start-up.
const ColorData *ScreenFormat();
// The current draw target's pixels: its image and the rectangle inside it
// (a whole screen, or a graph's part of its shared image). nullptr when
// there is none.
MemImg *DrawTargetArea(int *x, int *y, int *width, int *height);
// Called after every mode change, once the screens are rebuilt (the
// renderer resets its clip area, the fonts rebuild their caches). Up to 8.
void AddScreenChangeHook(void (*hook)());
// Frames presented so far.
uint64_t ScreenPresentCount();
// Changes the background colour EraseDrawScreen fills with (0x00RRGGBB).
void SetScreenBackgroundRgb(uint32_t rgb);

}  // namespace ferro
