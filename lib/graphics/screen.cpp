// screen.cpp - placeholder for the screen; replaced by the screen module.
#include "graphics/screen.h"

namespace ferro {

void GraphicsPreStart() {}
int GraphicsStart() { return 0; }
void GraphicsStartComplete() {}
void GraphicsWarmUp() {}
void GraphicsEnd() {}
void GraphicsRestoreAfterInactive() {}
void GraphicsScreenSize(int *width, int *height) {
  *width = 640;
  *height = 480;
}
int GraphicsScreenDepth() { return 32; }

}  // namespace ferro
