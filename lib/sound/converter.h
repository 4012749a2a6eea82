// converter.h - converters from compressed sound data held in memory to
// 16-bit PCM: the WAVE codecs (IMA and Microsoft ADPCM, mu-law, A-law,
// float, wide integer PCM) and MPEG audio through the platform's mpg123.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/decoder.h"

namespace ferro {

struct Converter {
  virtual ~Converter() = default;
  // Up to `bytes` bytes of PCM (whole frames); 0 at the end of the data or
  // when the data cannot be decoded any further.
  virtual size_t Read(uint8_t *out, size_t bytes) = 0;
  // Starts again from the first byte of the data. false on failure.
  virtual bool Rewind() = 0;
  // The smallest read that always makes progress (one decoded block).
  virtual size_t LeastRead() const { return 0; }
};

// A converter for a WAVE "fmt " chunk (its raw bytes) over the whole data
// chunk. The converter takes ownership of `data` (a tracked block) in every
// case, freeing it on failure. Fills the PCM format and the total number of
// PCM bytes; nullptr when the format is not one we decode.
Converter *MakeWaveConverter(const uint8_t *fmt, size_t fmt_size, uint8_t *data, size_t data_size,
                             WaveFormat *pcm, uint64_t *total);

// A converter over MPEG audio frames (data owned as above), decoding to the
// given number of channels.
Converter *MakeMp3Converter(uint8_t *data, size_t data_size, int channels, WaveFormat *pcm);

}  // namespace ferro
