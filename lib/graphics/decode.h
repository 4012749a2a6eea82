// decode.h - image file decoders: one entry point over a stream, and the six
// format readers it tries in turn.
//
// Every reader takes a stream positioned at the start of the data and, when
// it accepts the data, returns 0 with a complete GraphImage (rows top-down,
// GraphData a tracked block the caller frees with FERRO_FREE). A reader that
// refuses returns -1, leaves *out zeroed and has nothing allocated. Bad data
// never reads or writes outside a buffer: sizes, offsets, counts and palette
// indices are checked where they enter.
#pragma once

#include <cstddef>

#include "core/stream.h"
#include "graphics/image.h"

namespace ferro {

// Tries BMP, JPEG, PNG, "BGRA", TGA and DDS in that order, putting the
// stream back to position 0 before each; the first that accepts wins.
// 0 or -1.
int DecodeImage(const StreamOps *ops, void *stream, GraphImage *out);
// The chain over a file opened through the installed file table (so files
// inside archives decode too), or over a caller's memory block. 0 or -1.
int DecodeImagePath(const char *path, GraphImage *out);
int DecodeImageMemory(const void *data, size_t size, GraphImage *out);

int DecodeBmp(const StreamOps *ops, void *stream, GraphImage *out);
int DecodeJpeg(const StreamOps *ops, void *stream, GraphImage *out);
int DecodePng(const StreamOps *ops, void *stream, GraphImage *out);
int DecodeBgra(const StreamOps *ops, void *stream, GraphImage *out);
int DecodeTga(const StreamOps *ops, void *stream, GraphImage *out);
int DecodeDds(const StreamOps *ops, void *stream, GraphImage *out);

// Largest picture any reader accepts, in pixels (at most
// kMaxImageDimension squared; each side is capped at kMaxImageDimension as
// well). Fuzzers lower it so absurd headers do not spend their time in
// allocations.
void SetDecodePixelLimit(long long pixels);
long long DecodePixelLimit();

}  // namespace ferro
