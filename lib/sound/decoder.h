// decoder.h - the sound decoder: recognises a stream's format and delivers
// 8- or 16-bit PCM on request, with seeking.
//
// Formats are tried in a fixed order: PCM WAVE, compressed WAVE (our own
// converters), Ogg Vorbis (vorbisfile), MPEG audio (our frame scan, mpg123).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/stream.h"

namespace ferro {

// The 18-byte wave format record, in the order it is stored in a file.
struct WaveFormat {
  uint16_t tag;
  uint16_t channels;
  uint32_t rate;
  uint32_t avg_bytes;
  uint16_t block_align;
  uint16_t bits;
  uint16_t extra;
};
constexpr int kWaveFormatBytes = 18;

void WaveFormatToBytes(const WaveFormat &f, uint8_t out[kWaveFormatBytes]);
bool WaveFormatEqual(const WaveFormat &a, const WaveFormat &b);
WaveFormat PcmFormat(int channels, int rate, int bits);

enum class DecoderKind { Pcm = 0, Converter = 1, Ogg = 2 };

struct Converter;
struct OggState;

struct SoundDecoder {
  const StreamOps *ops = nullptr;
  void *stream = nullptr;
  DecoderKind kind = DecoderKind::Pcm;
  WaveFormat format{};      // output PCM format
  int64_t data_start = 0;   // in the stream
  int64_t data_size = 0;
  uint64_t total = 0;       // total PCM bytes
  uint8_t *work = nullptr;  // decoded PCM
  size_t work_size = 0;
  size_t work_fill = 0;
  size_t work_offset = 0;
  uint64_t work_start = 0;  // PCM byte position of work[0]
  uint64_t position = 0;    // PCM byte position of the next byte delivered
  bool end = false;
  Converter *conv = nullptr;
  OggState *ogg = nullptr;
};

// Opens a decoder on a stream (read from position 0). The stream stays the
// caller's; DecoderClose does not close it. 0 or -1.
int DecoderOpen(SoundDecoder *d, const StreamOps *ops, void *stream);
// Up to `bytes` bytes of PCM; fewer at the end. 0 sets the end flag.
size_t DecoderRead(SoundDecoder *d, void *buffer, size_t bytes);
// Moves to a sample (frame) position. 0 or -1.
int DecoderSeek(SoundDecoder *d, uint64_t sample);
void DecoderClose(SoundDecoder *d);

// A RIFF WAVE image of PCM data: "RIFF", size, "WAVE", an 18-byte "fmt "
// chunk and a "data" chunk. Tracked block of 46 + bytes bytes, or nullptr.
uint8_t *MakeRiffImage(const WaveFormat &format, const void *pcm, uint32_t bytes, uint32_t *image_size);

//--- Pieces, exposed for the tests and fuzzers -------------------------------

// The result of scanning MPEG audio for its frames.
struct Mp3Scan {
  int64_t data_start;  // first frame
  int64_t audio_end;   // one past the last audio byte (before an ID3v1 tag)
  uint64_t samples;    // per channel
  int channels;
  int rate;
  int kbps;            // of the first frame
  int padding;         // of the first frame
  int frame_bytes;     // of the first frame
  int frames;
};
// Scans a whole MPEG audio file held in memory. false when no frame pair
// is found.
bool ScanMp3(const uint8_t *data, size_t size, Mp3Scan *scan);

}  // namespace ferro
