// screen.h - the screen's start-up and shut-down steps that the library's
// lifecycle calls, and the screen size.
#pragma once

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
// After the window became active again: restore surfaces and pictures.
void GraphicsRestoreAfterInactive();
// The screen size (640 x 480 when none was set).
void GraphicsScreenSize(int *width, int *height);
// The screen's colour depth chosen by SetScreenMode (32 by default).
int GraphicsScreenDepth();

}  // namespace ferro
