// sound_fuzz.h - the sound fuzzers' common body: open a decoder on the
// input, read a bounded amount of PCM, seek about, read again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/decoder.h"
#include "sound/sound_internal.h"

inline void FuzzDecoder(const uint8_t *data, size_t size) {
  ferro::MemoryStream m = ferro::MakeMemoryStream(data, size);
  ferro::SoundDecoder d;
  if (ferro::DecoderOpen(&d, &ferro::kMemoryStreamOps, &m) != 0) return;
  static uint8_t pcm[16384];
  // Enough to cross several work buffers, little enough to stay quick.
  size_t total = 0;
  size_t n;
  while (total < (size_t{1} << 20) && (n = ferro::DecoderRead(&d, pcm, sizeof pcm)) > 0) total += n;
  const uint64_t frames = d.total / (d.format.block_align ? d.format.block_align : 1);
  for (uint64_t sample : {frames / 2, uint64_t{0}, frames + 10, frames / 3}) {
    ferro::DecoderSeek(&d, sample);
    ferro::DecoderRead(&d, pcm, 4096);
  }
  ferro::DecoderClose(&d);
}
