// stream.cpp - the two stream tables: over the installed file table, and
// over a memory block.
#include "core/stream.h"

#include <cstring>

#include "core/file.h"
#include "core/memory.h"

namespace ferro {
namespace {

//--- Memory blocks -----------------------------------------------------------

MemoryStream *Mem(void *stream) { return static_cast<MemoryStream *>(stream); }

int64_t MemoryTell(void *stream) { return static_cast<int64_t>(Mem(stream)->position); }

// Origins are 0 start, 1 current and 2 end; any other origin returns -1 and leaves the position
// alone. The target is clamped, so with size 100, origin 2 and offset -10 gives 90, and offset +5
// gives 100.
int MemorySeek(void *stream, int64_t offset, int origin) {
  MemoryStream *m = Mem(stream);
  const int64_t size = static_cast<int64_t>(m->size);
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(m->position) + offset; break;
    case 2: target = size + offset; break;
    default: return -1;
  }
  if (target < 0) target = 0;
  if (target > size) target = size;
  m->position = static_cast<size_t>(target);
  // Any successful seek clears the end flag, even a seek to the end.
  m->end = 0;
  return 0;
}

size_t MemoryRead(void *buffer, size_t element_size, size_t count, void *stream) {
  MemoryStream *m = Mem(stream);
  if (element_size == 0) return 0;
  const size_t left = m->position < m->size ? m->size - m->position : 0;
  // Only whole elements are copied. For example, with size 10, position 4, element_size 4 and
  // count 3, one element is read, position becomes 8, and the last 2 bytes are never returned.
  const size_t n = count < left / element_size ? count : left / element_size;
  if (n > 0) memcpy(buffer, static_cast<const char *>(m->data) + m->position, n * element_size);
  m->position += n * element_size;
  // The end flag is set on a short read, or when a read lands exactly on the end.
  if (n < count || m->position >= m->size) m->end = 1;
  return n;
}

int MemoryEof(void *stream) { return Mem(stream)->end ? -1 : 0; }
// A memory block has no pending work, so it is always idle.
int MemoryIdle(void *) { return 1; }
// The block belongs to the caller.
int MemoryClose(void *) { return 0; }

//--- Files ---------------------------------------------------------------------

FileValue Value(void *stream) { return reinterpret_cast<FileValue>(stream); }

// Each call looks up the installed file table at that moment, so these forwarders follow whichever
// table is current.
int64_t FileTell(void *stream) { return CurrentFileOps().tell(Value(stream)); }
int FileSeek(void *stream, int64_t offset, int origin) { return CurrentFileOps().seek(Value(stream), offset, origin); }
size_t FileRead(void *buffer, size_t element_size, size_t count, void *stream) {
  return CurrentFileOps().read(buffer, element_size, count, Value(stream));
}
int FileEof(void *stream) { return CurrentFileOps().eof(Value(stream)); }
int FileIdle(void *stream) { return CurrentFileOps().idle(Value(stream)); }
int FileCloseStream(void *stream) { return CurrentFileOps().close(Value(stream)); }

}  // namespace

// A null data pointer gives size 0, so reads return 0 and set the end flag.
MemoryStream MakeMemoryStream(const void *data, size_t size) { return MemoryStream{data, data ? size : 0, 0, 0}; }

const StreamOps kMemoryStreamOps = {MemoryTell, MemorySeek, MemoryRead, MemoryEof, MemoryIdle, MemoryClose};
const StreamOps kFileStreamOps = {FileTell, FileSeek, FileRead, FileEof, FileIdle, FileCloseStream};

uint8_t *ReadWholeStream(const StreamOps *ops, void *stream, uint64_t max_bytes, int64_t *length) {
  *length = -1;
  // The length comes from seeking to the end and telling. The stream is then put back at 0, so any
  // earlier position is lost.
  if (ops->seek(stream, 0, 2) != 0) return nullptr;
  const int64_t end = ops->tell(stream);
  if (end < 0 || ops->seek(stream, 0, 0) != 0) return nullptr;
  *length = end;
  // *length is already set here, so a caller that is refused for size still learns the stream's
  // length.
  if (static_cast<uint64_t>(end) > max_bytes || static_cast<uint64_t>(end) > SIZE_MAX) return nullptr;
  const size_t size = static_cast<size_t>(end);
  // An empty stream still gets a 1-byte block, so success on empty input returns a non-null
  // pointer.
  auto *block = static_cast<uint8_t *>(FERRO_ALLOC(size > 0 ? size : 1));
  if (!block) return nullptr;
  // A read may stop short of what was asked (a platform read of a large
  // file does); only a read that yields nothing ends the loop early.
  size_t done = 0;
  while (done < size) {
    const size_t got = ops->read(block + done, 1, size - done, stream);
    // A count above what was asked also ends the loop, so done can never pass size.
    if (got == 0 || got > size - done) break;
    done += got;
  }
  if (done != size) {
    FERRO_FREE(block);
    return nullptr;
  }
  return block;
}

}  // namespace ferro
