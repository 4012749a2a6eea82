// sound.cpp - placeholder; replaced by the sound module.
#include "sound/sound.h"

namespace ferro {

int SoundDeviceStart() { return -1; }
void SoundDataEnd() {}
void SoundDeviceEnd() {}
void SoundServiceStep() {}

}  // namespace ferro
