// sound.cpp - placeholder; replaced by the sound module.
#include "sound/sound.h"

namespace ferro {

int SoundDeviceStart() { return -1; }
void SoundDataEnd() {}
void SoundDeviceEnd() {}
void SoundServiceStep() {}

}  // namespace ferro

#include "ferro.h"

extern "C" __attribute__((weak)) int PlaySoundHandle(int, int, int) { return -1; }
extern "C" __attribute__((weak)) int StopSoundHandle(int) { return -1; }
extern "C" __attribute__((weak)) int IsSoundPlaying(int) { return -1; }
