// decode_fuzz.h - the body shared by the image reader fuzz targets: hand the
// input to one reader (or the whole chain) as it lies and read every row of
// what comes out, so a picture whose size and pitch promise more than its
// block holds shows up under the address sanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/byte_span.h"
#include "core/memory.h"
#include "graphics/decode.h"
#include "graphics/image_write.h"

namespace ferro::fuzz {

inline int Run(int (*reader)(ByteSpan, GraphImage *), const uint8_t *data, size_t size) {
  // Big enough for every seed picture, small enough that absurd headers do
  // not spend the run in allocations.
  SetDecodePixelLimit(512LL * 512);
  GraphImage image;
  if (reader(ByteSpan{data, size}, &image) == 0) {
    // memchr over each whole row lets the sanitizer check the row's range
    // in one step; the corner pixels go through the layout's unpacking.
    const auto *rows = static_cast<const uint8_t *>(image.GraphData);
    size_t hits = 0;
    for (int y = 0; y < image.Height; ++y) {
      hits += memchr(rows + static_cast<size_t>(y) * image.Pitch, 0x5A, static_cast<size_t>(image.Pitch)) != nullptr;
    }
    volatile uint32_t sum = static_cast<uint32_t>(hits) + ImagePixelArgb(image, 0, 0) +
                            ImagePixelArgb(image, image.Width - 1, image.Height - 1);
    (void)sum;
    FERRO_FREE(image.GraphData);
  }
  return 0;
}

}  // namespace ferro::fuzz

#define FERRO_DECODE_FUZZER(reader)                                           \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { \
    return ::ferro::fuzz::Run(::ferro::reader, data, size);                  \
  }
