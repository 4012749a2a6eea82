// mixer.cpp - the software mixer behind every audio buffer.
//
// Each playing buffer is a voice with a 32.32 fixed-point frame position and
// a step of (buffer rate / 44100) frames per output frame. Voices are summed
// into 32-bit accumulators and clamped to 16 bits once per block. Buffers at
// the device rate are copied sample for sample (exact at full volume); other
// rates are resampled by 4-point Catmull-Rom interpolation. The voice loop is one template
// instantiated per sample layout, chosen once per voice and block.
//
// One mutex guards the voice list and every buffer's state; it is held for
// one block of mixing (at most 1024 frames) and for each buffer operation,
// never while waiting for anything else.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/memory.h"
#include "sound/mixer.h"

namespace ferro {

struct AudioData {
  uint8_t *bytes;
  uint32_t size;
  int refs;
};

struct AudioBuffer {
  AudioData *data;
  AudioFormat format;
  int block;         // bytes per frame
  uint32_t frames;   // whole frames in the data
  uint64_t step;     // source frames per output frame, 32.32
  uint64_t pos = 0;  // source frame position, 32.32
  bool playing = false;
  bool looping = false;
  int volume = 0;       // hundredths of a dB
  int32_t gain = 65536; // 16.16
};

namespace {

constexpr int kBlockFrames = kMixDeviceFrames;
constexpr uint64_t kOne = uint64_t{1} << 32;

std::mutex g_mutex;
std::vector<AudioBuffer *> g_voices;  // the playing buffers
MixerTap g_tap = nullptr;
void *g_tap_user = nullptr;

// One sample of channel `ch` of frame `i`, as signed 16-bit.
template <int Bits>
inline int32_t Sample(const uint8_t *p, uint32_t i, int channels, int ch) {
  if constexpr (Bits == 8) {
    return (int32_t{p[i * channels + ch]} - 128) << 8;
  } else {
    const uint8_t *s = p + (size_t{i} * channels + ch) * 2;
    return static_cast<int16_t>(s[0] | (s[1] << 8));
  }
}

// Catmull-Rom interpolation between p1 and p2 at t/2048, kept to 16 bits
// (the curve may overshoot a little near steep edges). With 11 bits of
// fraction every product stays inside 32 bits.
inline int32_t Cubic(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t t) {
  const int32_t a = 3 * (p1 - p2) + p3 - p0;
  const int32_t b = 2 * p0 - 5 * p1 + 4 * p2 - p3;
  const int32_t c = p2 - p0;
  const int32_t y = p1 + (((((a * t >> 11) + b) * t >> 11) + c) * t >> 12);
  return std::clamp(y, -32768, 32767);
}

// The fraction of a 32.32 position, in 2048ths.
inline int32_t Fraction(uint64_t pos) { return static_cast<int32_t>((pos >> 21) & 0x7FF); }

// Mixes n output frames of a voice. Without resampling every frame read
// lies inside the data; with it, frames i-1 to i+2 around every position
// visited do (the caller cuts the block so).
template <int Bits, int Channels, bool Resample>
void MixSpan(const AudioBuffer &v, uint64_t pos, int n, int32_t *acc) {
  const uint8_t *p = v.data->bytes;
  const int32_t gain = v.gain;
  const uint64_t step = v.step;
  for (int k = 0; k < n; k++, pos += step) {
    const uint32_t i = static_cast<uint32_t>(pos >> 32);
    int32_t l, r;
    if constexpr (Resample) {
      const int32_t t = Fraction(pos);
      l = Cubic(Sample<Bits>(p, i - 1, Channels, 0), Sample<Bits>(p, i, Channels, 0),
                Sample<Bits>(p, i + 1, Channels, 0), Sample<Bits>(p, i + 2, Channels, 0), t);
      if constexpr (Channels == 2) {
        r = Cubic(Sample<Bits>(p, i - 1, Channels, 1), Sample<Bits>(p, i, Channels, 1),
                  Sample<Bits>(p, i + 1, Channels, 1), Sample<Bits>(p, i + 2, Channels, 1), t);
      } else {
        r = l;
      }
    } else {
      l = Sample<Bits>(p, i, Channels, 0);
      r = Channels == 2 ? Sample<Bits>(p, i, Channels, 1) : l;
    }
    acc[2 * k] += (l * gain) >> 16;
    acc[2 * k + 1] += (r * gain) >> 16;
  }
}

using SpanFn = void (*)(const AudioBuffer &, uint64_t, int, int32_t *);

// [bits 8/16][channels 1/2][resample]
constexpr SpanFn kSpans[2][2][2] = {
    {{MixSpan<8, 1, false>, MixSpan<8, 1, true>}, {MixSpan<8, 2, false>, MixSpan<8, 2, true>}},
    {{MixSpan<16, 1, false>, MixSpan<16, 1, true>}, {MixSpan<16, 2, false>, MixSpan<16, 2, true>}},
};

// A frame near either end of the data: the neighbours wrap round when the
// buffer loops and repeat the end frame when it does not.
int32_t EdgeSample(const AudioBuffer &v, int64_t i, int ch) {
  const int64_t frames = v.frames;
  i = v.looping ? ((i % frames) + frames) % frames : std::clamp<int64_t>(i, 0, frames - 1);
  const uint32_t at = static_cast<uint32_t>(i);
  return v.format.bits == 8 ? Sample<8>(v.data->bytes, at, v.format.channels, ch)
                            : Sample<16>(v.data->bytes, at, v.format.channels, ch);
}

void MixEdgeFrame(const AudioBuffer &v, int32_t *acc) {
  const int64_t i = static_cast<int64_t>(v.pos >> 32);
  const int32_t t = Fraction(v.pos);
  for (int ch = 0; ch < 2; ch++) {
    const int c = v.format.channels == 2 ? ch : 0;
    const int32_t y = Cubic(EdgeSample(v, i - 1, c), EdgeSample(v, i, c), EdgeSample(v, i + 1, c), EdgeSample(v, i + 2, c), t);
    acc[ch] += (y * v.gain) >> 16;
  }
}

// Advances one voice by n output frames, adding it into acc when acc is not
// null. Returns false when the voice reached its end and stopped.
bool RunVoice(AudioBuffer &v, int n, int32_t *acc) {
  const uint64_t end = uint64_t{v.frames} << 32;
  const bool resample = v.step != kOne;
  // Resampled positions in [lo, hi) have all four neighbours inside.
  const uint64_t lo = kOne;
  const uint64_t hi = v.frames >= 3 ? uint64_t{v.frames - 2} << 32 : 0;
  const SpanFn span = kSpans[v.format.bits == 16][v.format.channels == 2][resample];
  while (n > 0) {
    if (v.pos >= end) {
      if (!v.looping) {
        v.playing = false;
        v.pos = 0;
        return false;
      }
      v.pos %= end;
      continue;
    }
    int count;
    if (!resample || (v.pos >= lo && v.pos < hi)) {
      const uint64_t limit = resample ? hi : end;
      const uint64_t fit = (limit - v.pos + v.step - 1) / v.step;
      count = static_cast<int>(std::min<uint64_t>(fit, static_cast<uint64_t>(n)));
      if (acc) span(v, v.pos, count, acc);
    } else {
      count = 1;
      if (acc) MixEdgeFrame(v, acc);
    }
    v.pos += v.step * static_cast<uint64_t>(count);
    if (acc) acc += 2 * count;
    n -= count;
  }
  if (v.pos >= end) {
    if (v.looping) {
      v.pos %= end;
    } else {
      v.playing = false;
      v.pos = 0;
      return false;
    }
  }
  return true;
}

void RemoveVoice(AudioBuffer *b) {
  auto it = std::find(g_voices.begin(), g_voices.end(), b);
  if (it != g_voices.end()) g_voices.erase(it);
}

int32_t GainOf(int hundredths_db) {
  if (hundredths_db <= -10000) return 0;
  if (hundredths_db >= 0) return 65536;
  return static_cast<int32_t>(65536.0 * std::pow(10.0, hundredths_db / 2000.0) + 0.5);
}

bool FormatOk(const AudioFormat &f) {
  return (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) && f.rate >= 1000 &&
         f.rate <= 192000;
}

}  // namespace

void MixerRender(int16_t *out, int frames) {
  int32_t acc[kBlockFrames * 2];
  std::lock_guard<std::mutex> lock(g_mutex);
  while (frames > 0) {
    const int n = std::min(frames, kBlockFrames);
    std::memset(acc, 0, sizeof(int32_t) * 2 * static_cast<size_t>(n));
    for (size_t i = 0; i < g_voices.size();) {
      AudioBuffer *v = g_voices[i];
      if (RunVoice(*v, n, v->gain ? acc : nullptr)) {
        i++;
      } else {
        g_voices.erase(g_voices.begin() + static_cast<long>(i));
      }
    }
    for (int k = 0; k < 2 * n; k++) out[k] = static_cast<int16_t>(std::clamp(acc[k], -32768, 32767));
    if (g_tap) g_tap(out, n, g_tap_user);
    out += 2 * n;
    frames -= n;
  }
}

void MixerSetTap(MixerTap tap, void *user) {
  plat::AudioSync();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_tap = tap;
  g_tap_user = user;
}

AudioBuffer *AudioBufferCreate(const AudioFormat &format, uint32_t bytes) {
  if (!FormatOk(format)) return nullptr;
  const int block = format.channels * format.bits / 8;
  const uint32_t frames = bytes / static_cast<uint32_t>(block);
  if (frames == 0) return nullptr;
  auto *data = static_cast<AudioData *>(FERRO_ALLOC(sizeof(AudioData)));
  if (!data) return nullptr;
  data->size = frames * static_cast<uint32_t>(block);
  data->bytes = static_cast<uint8_t *>(FERRO_ALLOC(data->size));
  if (!data->bytes) {
    FERRO_FREE(data);
    return nullptr;
  }
  std::memset(data->bytes, format.bits == 8 ? 0x80 : 0, data->size);
  data->refs = 1;
  auto *b = new AudioBuffer{};
  b->data = data;
  b->format = format;
  b->block = block;
  b->frames = frames;
  b->step = (static_cast<uint64_t>(format.rate) << 32) / kMixRate;
  return b;
}

AudioBuffer *AudioBufferDuplicate(AudioBuffer *buffer) {
  if (!buffer) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto *b = new AudioBuffer{};
  b->data = buffer->data;
  b->data->refs++;
  b->format = buffer->format;
  b->block = buffer->block;
  b->frames = buffer->frames;
  b->step = buffer->step;
  return b;
}

void AudioBufferRelease(AudioBuffer *buffer) {
  if (!buffer) return;
  AudioData *data;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    RemoveVoice(buffer);
    data = buffer->data;
    if (--data->refs > 0) data = nullptr;
  }
  if (data) {
    FERRO_FREE(data->bytes);
    FERRO_FREE(data);
  }
  delete buffer;
}

uint32_t AudioBufferSize(const AudioBuffer *buffer) { return buffer ? buffer->data->size : 0; }

bool AudioBufferLock(AudioBuffer *buffer, uint32_t offset, uint32_t bytes, void **part1,
                     uint32_t *bytes1, void **part2, uint32_t *bytes2) {
  if (!buffer) return false;
  const uint32_t size = buffer->data->size;
  if (bytes > size || offset >= size) return false;
  *part1 = buffer->data->bytes + offset;
  *bytes1 = std::min(bytes, size - offset);
  *bytes2 = bytes - *bytes1;
  *part2 = *bytes2 ? buffer->data->bytes : nullptr;
  return true;
}

void AudioBufferUnlock(AudioBuffer *) {}

bool AudioBufferPlay(AudioBuffer *buffer, bool looping) {
  if (!buffer) return false;
  plat::AudioSync();
  std::lock_guard<std::mutex> lock(g_mutex);
  buffer->looping = looping;
  if (!buffer->playing) {
    buffer->playing = true;
    g_voices.push_back(buffer);
  }
  return true;
}

bool AudioBufferStop(AudioBuffer *buffer) {
  if (!buffer) return false;
  plat::AudioSync();
  std::lock_guard<std::mutex> lock(g_mutex);
  if (buffer->playing) {
    buffer->playing = false;
    RemoveVoice(buffer);
  }
  return true;
}

int AudioBufferStatus(AudioBuffer *buffer) {
  if (!buffer) return 0;
  plat::AudioSync();
  std::lock_guard<std::mutex> lock(g_mutex);
  return (buffer->playing ? 1 : 0) | (buffer->playing && buffer->looping ? 4 : 0);
}

uint32_t AudioBufferGetPosition(AudioBuffer *buffer) {
  if (!buffer) return 0;
  plat::AudioSync();
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<uint32_t>(buffer->pos >> 32) * static_cast<uint32_t>(buffer->block);
}

bool AudioBufferSetPosition(AudioBuffer *buffer, uint32_t position) {
  if (!buffer) return false;
  plat::AudioSync();
  std::lock_guard<std::mutex> lock(g_mutex);
  const uint32_t frame = position / static_cast<uint32_t>(buffer->block);
  buffer->pos = uint64_t{std::min(frame, buffer->frames - 1)} << 32;
  return true;
}

bool AudioBufferSetVolume(AudioBuffer *buffer, int hundredths_db) {
  if (!buffer) return false;
  plat::AudioSync();
  std::lock_guard<std::mutex> lock(g_mutex);
  buffer->volume = std::clamp(hundredths_db, -10000, 0);
  buffer->gain = GainOf(buffer->volume);
  return true;
}

int AudioBufferGetVolume(const AudioBuffer *buffer) { return buffer ? buffer->volume : 0; }

}  // namespace ferro
