// mixer.h - the software mixer: playback buffers of PCM bytes and the
// stereo output the audio device pulls.
//
// A buffer is made with a format and a size, filled through lock/unlock,
// and played once or looping from a byte position. Buffer operations may be
// called from any thread; the mixer guards its own state with a small mutex
// of its own and never takes the library lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform_audio.h"

namespace ferro {

using plat::AudioFormat;
using plat::kMixChannels;
using plat::kMixDeviceFrames;
using plat::kMixRate;

struct AudioBuffer;

// A zero-filled buffer of `bytes` bytes (rounded down to whole frames);
// nullptr when the format is not playable or memory runs out.
AudioBuffer *AudioBufferCreate(const AudioFormat &format, uint32_t bytes);
// A second buffer that plays the same bytes with its own position, volume
// and state; the bytes live until the last sharer is released.
AudioBuffer *AudioBufferDuplicate(AudioBuffer *buffer);
void AudioBufferRelease(AudioBuffer *buffer);

uint32_t AudioBufferSize(const AudioBuffer *buffer);

// Writable view of `bytes` bytes from `offset`, split in two where the
// range wraps past the end. false when the range is larger than the buffer.
// The bytes are written in place: callers keep away from the part being
// played.
bool AudioBufferLock(AudioBuffer *buffer, uint32_t offset, uint32_t bytes, void **part1,
                     uint32_t *bytes1, void **part2, uint32_t *bytes2);
void AudioBufferUnlock(AudioBuffer *buffer);

bool AudioBufferPlay(AudioBuffer *buffer, bool looping);
bool AudioBufferStop(AudioBuffer *buffer);
// Bit 0: playing. Bit 2: looping.
int AudioBufferStatus(AudioBuffer *buffer);
// Play position in bytes (always a whole frame).
uint32_t AudioBufferGetPosition(AudioBuffer *buffer);
bool AudioBufferSetPosition(AudioBuffer *buffer, uint32_t position);
// Hundredths of a decibel: 0 full, -10000 silent.
bool AudioBufferSetVolume(AudioBuffer *buffer, int hundredths_db);
int AudioBufferGetVolume(const AudioBuffer *buffer);

//--- Mixer ------------------------------------------------------------------

// Mixes `frames` frames of every playing buffer into interleaved 16-bit
// stereo, advancing positions; the device pulls it (the sound layer hands
// it to plat::AudioOpen). Benchmarks call it directly.
void MixerRender(int16_t *out, int frames);

// Receives every block the device renders (tests compare it with sources).
// Called inside the mixer: must be quick and must not call back.
using MixerTap = void (*)(const int16_t *frames, int count, void *user);
void MixerSetTap(MixerTap tap, void *user);

}  // namespace ferro
