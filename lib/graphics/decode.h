// decode.h - image file decoders: the chain over a block of bytes, its three
// ways in (a stream, a path, a caller's memory block), and the six format
// readers it tries in turn.
//
// Every reader takes the whole file as a byte span and, when it accepts the
// data, returns 0 with a complete GraphImage (rows top-down, GraphData a
// tracked block the caller frees with FERRO_FREE). A reader that refuses
// returns -1, leaves *out zeroed and has nothing allocated. Bad data never
// reads or writes outside a buffer: sizes, offsets, counts and palette
// indices are checked where they enter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/byte_span.h"
#include "core/stream.h"
#include "graphics/image.h"

namespace ferro {

// Tries BMP, JPEG, PNG, "BGRA", TGA and DDS in that order, each on the whole
// span; the first that accepts wins. 0 or -1.
int DecodeImage(ByteSpan bytes, GraphImage *out);
// The chain over a stream read whole from position 0, over a file opened
// through the installed file table (so files inside archives decode too),
// or over a caller's memory block, decoded where it lies. A stream or file
// longer than kMaxImageFileBytes is refused unread, with a line in the log.
// 0 or -1.
int DecodeImage(const StreamOps *ops, void *stream, GraphImage *out);
int DecodeImagePath(const char *path, GraphImage *out);
int DecodeImageMemory(const void *data, size_t size, GraphImage *out);

// The largest picture any reader accepts, stored 4 bytes a pixel, and room
// for headers, palettes, row padding and metadata: a longer file holds no
// picture worth reading (a wrong path naming a disk image or a video, say).
constexpr uint64_t kMaxImageFileBytes =
    uint64_t{kMaxImageDimension} * kMaxImageDimension * 4 + (uint64_t{1} << 27);

int DecodeBmp(ByteSpan bytes, GraphImage *out);
int DecodeJpeg(ByteSpan bytes, GraphImage *out);
int DecodePng(ByteSpan bytes, GraphImage *out);
int DecodeBgra(ByteSpan bytes, GraphImage *out);
int DecodeTga(ByteSpan bytes, GraphImage *out);
int DecodeDds(ByteSpan bytes, GraphImage *out);

// Largest picture any reader accepts, in pixels (at most
// kMaxImageDimension squared; each side is capped at kMaxImageDimension as
// well). Fuzzers lower it so absurd headers do not spend their time in
// allocations.
void SetDecodePixelLimit(long long pixels);
long long DecodePixelLimit();

}  // namespace ferro
