// file_plain.h - plain files on disk, optionally read by a worker thread.
//
// A file opened asynchronously gets a worker thread of its own; reads are
// handed to it and return at once, and `PlainIdle` tells when the data has
// arrived. Positions and sizes are bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ferro {

struct PlainFile;

// nullptr on failure (the threaded open logs why).
PlainFile *PlainOpen(const char *path, bool async);
// 0, or -1 when the platform close fails. Waits for pending work.
int PlainClose(PlainFile *file);
int64_t PlainTell(const PlainFile *file);
int64_t PlainSize(const PlainFile *file);
// origin: 0 start, 1 current, 2 end. 0, or -1 for a negative position.
int PlainSeek(PlainFile *file, int64_t offset, int origin);
// Reads whole elements that remain; the number of elements. An asynchronous
// file returns at once with the number it will read.
size_t PlainRead(PlainFile *file, void *buffer, size_t element_size, size_t count);
// -1 once a read met the end, else 0.
int PlainEof(const PlainFile *file);
// 1 when no asynchronous work is pending.
int PlainIdle(PlainFile *file);
// Waits for pending asynchronous work; the bytes its last read got, or -1
// when that read failed (0 when the file is not threaded).
int64_t PlainWait(PlainFile *file);

}  // namespace ferro
