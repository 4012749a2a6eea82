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

// Until the screen and renderer modules land: a screen that shows black.
#include <vector>

#include "core/library.h"
#include "core/lock.h"
#include "ferro.h"
#include "platform/platform.h"

extern "C" __attribute__((weak)) int SetScreenMode(int, int, int, int) { return 0; }
extern "C" __attribute__((weak)) int EraseDrawScreen(void) { return 0; }
extern "C" __attribute__((weak)) int FlipScreen(void) {
  return ferro::Locked([] {
    if (!ferro::Library().initialised) return -1;
    ferro::WaitWhileInactive();
    static std::vector<uint32_t> black(640 * 480, 0);
    ferro::plat::Present(black.data(), 640, 480, 640 * 4);
    return 0;
  });
}
extern "C" __attribute__((weak)) int SetDrawTarget(int) { return 0; }
extern "C" __attribute__((weak)) int DrawGraphAt(int, int, int, int) { return -1; }
