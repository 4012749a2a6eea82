// mp3_fuzz.cpp - the MPEG frame scan alone, then the whole decoder, seeded
// with MPEG audio streams and tags.
#include "sound_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ferro::Mp3Scan scan;
  if (ferro::ScanMp3(data, size, &scan)) {
    // What the scan reports must lie inside the input.
    if (scan.data_start < 0 || scan.data_start > scan.audio_end || scan.audio_end > static_cast<int64_t>(size))
      __builtin_trap();
  }
  FuzzDecoder(data, size);
  return 0;
}
