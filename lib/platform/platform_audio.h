// platform_audio.h - the audio device and its playback buffers.
//
// The library plays sound through buffers of PCM bytes: a buffer is made
// with a format and a size, filled through lock/unlock, and played once or
// looping from a byte position. Both back-ends run the same software mixer
// (lib/platform/common/mixer.cpp): the SDL back-end pulls it from the audio
// device's callback, the headless back-end renders it up to the virtual
// clock whenever a buffer is asked about, so positions and the ends of
// sounds follow that clock.
//
// Buffer operations may be called from any thread; the mixer guards its own
// state with a small mutex of its own and never takes the library lock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ferro::plat {

// The device's output: 44100 Hz, 16-bit, stereo.
constexpr int kMixRate = 44100;
constexpr int kMixChannels = 2;
// Frames the SDL device asks for at a time (about 23 ms).
constexpr int kMixDeviceFrames = 1024;

// PCM layout of a buffer. Bits 8 (unsigned) or 16 (signed little-endian),
// 1 or 2 channels, 1000-192000 frames per second.
struct AudioFormat {
  int channels;
  int rate;
  int bits;
};

struct AudioBuffer;

// Opens the output device; false when there is none. Logs nothing.
bool AudioOpen();
void AudioClose();
bool AudioIsOpen();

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
// stereo, advancing positions; the back-ends call it (SDL from its device
// thread, headless up to the virtual clock). Benchmarks call it directly.
void MixerRender(int16_t *out, int frames);

// Receives every block the device renders (tests compare it with sources).
// Called inside the mixer: must be quick and must not call back.
using MixerTap = void (*)(const int16_t *frames, int count, void *user);
void MixerSetTap(MixerTap tap, void *user);

// Back-end hook: brings the mixer up to the device's time. The SDL device
// keeps time by itself (no-op); headless renders up to the virtual clock.
void AudioSync();

//--- MPEG audio converter (mpg123) -------------------------------------------

// Decodes MPEG audio held in memory to 16-bit PCM.
struct Mp3Converter;
// pcm->channels (1 or 2) chooses the output channels (mono frames are
// doubled, stereo frames mixed down); the rest of *pcm is filled from the
// first frames. nullptr when the data cannot be decoded.
Mp3Converter *Mp3ConverterOpen(const uint8_t *data, size_t size, AudioFormat *pcm);
// Up to `bytes` bytes of PCM; 0 at the end or on a decoding failure.
size_t Mp3ConverterRead(Mp3Converter *conv, uint8_t *out, size_t bytes);
// Starts again from the first byte of the data.
bool Mp3ConverterRewind(Mp3Converter *conv);
void Mp3ConverterClose(Mp3Converter *conv);

}  // namespace ferro::plat
