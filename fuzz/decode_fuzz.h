// decode_fuzz.h - the body shared by the image reader fuzz targets: feed the
// input to one reader (or the whole chain) through a memory stream and read
// every row of what comes out, so a picture whose size and pitch promise
// more than its block holds shows up under the address sanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory.h"
#include "core/stream.h"
#include "graphics/decode.h"
#include "graphics/image_write.h"

namespace ferro::fuzz {

struct Bytes {
  const uint8_t *data;
  int64_t size, position;
  int end;
};

inline int64_t Tell(void *s) { return static_cast<Bytes *>(s)->position; }
inline int Seek(void *s, int64_t offset, int origin) {
  auto *b = static_cast<Bytes *>(s);
  const int64_t p = origin == 0 ? offset : origin == 1 ? b->position + offset : b->size + offset;
  b->position = p < 0 ? 0 : p > b->size ? b->size : p;
  b->end = 0;
  return 0;
}
inline size_t Read(void *buffer, size_t element, size_t count, void *s) {
  auto *b = static_cast<Bytes *>(s);
  size_t n = element ? static_cast<size_t>(b->size - b->position) / element : 0;
  if (n > count) n = count;
  if (n == 0) {
    b->end = 1;
    return 0;
  }
  memcpy(buffer, b->data + b->position, n * element);
  b->position += static_cast<int64_t>(n * element);
  return n;
}
inline int Eof(void *s) { return static_cast<Bytes *>(s)->end ? -1 : 0; }
inline int Idle(void *) { return 1; }
inline int Close(void *) { return 0; }
inline const StreamOps kOps = {Tell, Seek, Read, Eof, Idle, Close};

inline int Run(int (*reader)(const StreamOps *, void *, GraphImage *), const uint8_t *data, size_t size) {
  // Big enough for every seed picture, small enough that absurd headers do
  // not spend the run in allocations.
  SetDecodePixelLimit(512LL * 512);
  Bytes bytes{data, static_cast<int64_t>(size), 0, 0};
  GraphImage image;
  if (reader(&kOps, &bytes, &image) == 0) {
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
