// sound.h - the sound steps that the library's lifecycle calls.
#pragma once

namespace ferro {

// Opens the audio device; 0 or -1 (start-up goes on without sound).
int SoundDeviceStart();
// Releases every sound handle and its data (first step of shut-down).
void SoundDataEnd();
// Closes the audio device.
void SoundDeviceEnd();
// One step of stream filling and sound state, run by ProcessMessage.
void SoundServiceStep();

// The platform volume (hundredths of a dB, -10000..0) for a volume of
// 0-255 on the library's logarithmic scale.
int SoundVolumeToHundredthsDb(int volume);

}  // namespace ferro
