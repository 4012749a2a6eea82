// runtime.cpp - start-up and shut-down of the whole library. Core, the
// screen and the sound each know only how to start and end themselves; the
// order lives here, above all of them, and so do the hooks through which
// core reaches the layers above it.
#include "runtime/runtime.h"

#include "core/file.h"
#include "core/input.h"
#include "core/library.h"
#include "core/lock.h"
#include "core/log.h"
#include "ferro.h"
#include "graphics/raster.h"
#include "graphics/screen.h"
#include "sound/sound.h"

namespace ferro {
namespace {

void InstallUpperLayerHooks() {
  UpperLayerHooks hooks;
  hooks.screen_size = GraphicsScreenSize;
  hooks.restore_after_inactive = GraphicsRestoreAfterInactive;
  hooks.sound_step = SoundServiceStep;
  hooks.end_library = EndLibraryImpl;
  SetUpperLayerHooks(hooks);
}

// The renderer's vector level in use, after the FERRO_SIMD value it could
// not use, if any.
void LogRasterLevel() {
  if (const char *refused = RasterLevelSettingRefused())
    WriteLogLine("環境変数 FERRO_SIMD の値 \"%s\" は使えません、既定のベクトル命令を使います", refused);
  WriteLogLine("描画のベクトル命令：%s", RasterLevelName(RasterVectorLevel()));
}

int FailStart() {
  EndLibraryImpl();
  CoreStartFailed();
  return -1;
}

}  // namespace

int InitLibraryImpl() {
  InstallUpperLayerHooks();
  if (!CoreStartBegin()) return -1;

  GraphicsPreStart();
  FileSystemStart();
  CoreOpenLog();
  if (!CoreDepthSupported(GraphicsScreenDepth())) return -1;
  CoreLogSystem();

  if (WindowStartUp() != 0) return FailStart();
  StartMessageThread();
  if (InputStart() != 0) return FailStart();
  SoundDeviceStart();  // the game plays silently without a device
  if (GraphicsStart() != 0) return FailStart();
  LogRasterLevel();

  CoreStarted();
  GraphicsStartComplete();
  CoreRaiseFullScreenWindow();
  GraphicsWarmUp();
  CoreStartFinish();
  return 0;
}

int EndLibraryImpl() {
  CoreEndBegin();
  SoundDataEnd();
  GraphicsEnd();
  InputEnd();
  SoundDeviceEnd();
  CoreEndFinish();
  return 0;
}

}  // namespace ferro

//--- Public operations -------------------------------------------------------

extern "C" int InitLibrary(void) { return ferro::Locked(ferro::InitLibraryImpl); }

extern "C" int EndLibrary(void) {
  const int result = ferro::Locked(ferro::EndLibraryImpl);
  ferro::LockDestroy();
  return result;
}
