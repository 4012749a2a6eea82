// stream.h - the stream tables the decoders read through.
//
// A stream is an opaque pointer plus a table of six operations. One table
// forwards to the file layer (so files and archive members read alike); the
// other reads a memory block. Streamed sound reads through them as it plays;
// readers that want the whole data at once take it in one piece with
// ReadWholeStream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ferro {

struct StreamOps {
  int64_t (*tell)(void *stream);
  // origin: 0 start, 1 current, 2 end. 0 or -1.
  int (*seek)(void *stream, int64_t offset, int origin);
  // Reads up to count elements of element_size bytes; returns elements read.
  size_t (*read)(void *buffer, size_t element_size, size_t count, void *stream);
  // -1 at the end, else 0.
  int (*eof)(void *stream);
  // 1 when no asynchronous work is pending.
  int (*idle)(void *stream);
  int (*close)(void *stream);
};

// A memory block read as a stream: seek clamps to 0..size, read copies the
// whole elements that fit and sets the end flag when nothing is left.
struct MemoryStream {
  const void *data;
  size_t size;
  size_t position;
  int end;
};

MemoryStream MakeMemoryStream(const void *data, size_t size);
extern const StreamOps kMemoryStreamOps;
// Forwards to the installed file table; the stream pointer is the file value
// (cast to a pointer).
extern const StreamOps kFileStreamOps;

// Reads the stream from position 0 to its end into a new tracked block (free
// with FERRO_FREE). *length gets the stream's length, -1 when it cannot seek
// or tell. nullptr when that length is over max_bytes (nothing is read
// then), the stream yields fewer bytes, or memory runs out.
uint8_t *ReadWholeStream(const StreamOps *ops, void *stream, uint64_t max_bytes, int64_t *length);

}  // namespace ferro
