// wave_fuzz.cpp - the decoder on arbitrary bytes, seeded with WAVE files
// (PCM and every compressed kind we convert).
#include "sound_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzDecoder(data, size);
  return 0;
}
