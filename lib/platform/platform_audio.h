// platform_audio.h - the audio device and its playback buffers.
//
// The device plays what the sound layer's mixer (lib/sound/mixer.cpp)
// renders: the SDL back-end pulls it from the audio device's callback, the
// headless back-end renders it up to the virtual clock whenever a buffer is
// asked about, so positions and the ends of sounds follow that clock.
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

// Fills `frames` frames of interleaved 16-bit stereo; the device calls it
// from its own thread (SDL) or up to the virtual clock (headless).
using AudioRender = void (*)(int16_t *out, int frames);

// Opens the output device, pulling its sound from `render`; false when
// there is none. Logs nothing.
bool AudioOpen(AudioRender render);
void AudioClose();
bool AudioIsOpen();

// Brings the device up to its own time before a buffer is looked at. The
// SDL device keeps time by itself (no-op); headless renders up to the
// virtual clock.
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
