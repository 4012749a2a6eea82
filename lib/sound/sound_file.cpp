// sound_file.cpp - how sound loading reaches files and memory blocks.
#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "sound/sound_internal.h"

namespace ferro {
namespace {

// Memory block streams: seek clamps to the block, read copies whole
// elements and sets the end flag once nothing is left.
int64_t MemTell(void *s) { return static_cast<int64_t>(static_cast<MemoryStream *>(s)->position); }
int MemSeek(void *s, int64_t offset, int origin) {
  auto *m = static_cast<MemoryStream *>(s);
  int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(m->position) : static_cast<int64_t>(m->size);
  int64_t target = base + offset;
  if (target < 0) target = 0;
  if (target > static_cast<int64_t>(m->size)) target = static_cast<int64_t>(m->size);
  m->position = static_cast<size_t>(target);
  m->end = 0;
  return 0;
}
size_t MemRead(void *buffer, size_t element_size, size_t count, void *s) {
  auto *m = static_cast<MemoryStream *>(s);
  if (element_size == 0) return 0;
  const size_t fit = (m->size - m->position) / element_size;
  const size_t n = count < fit ? count : fit;
  if (n == 0) {
    m->end = 1;
    return 0;
  }
  std::memcpy(buffer, static_cast<const uint8_t *>(m->data) + m->position, n * element_size);
  m->position += n * element_size;
  return n;
}
int MemEof(void *s) { return static_cast<MemoryStream *>(s)->end ? -1 : 0; }
int MemIdle(void *) { return 1; }
int MemClose(void *) { return 0; }
const StreamOps kMemOps = {MemTell, MemSeek, MemRead, MemEof, MemIdle, MemClose};

int64_t FileTell(void *s) { return std::ftell(static_cast<FILE *>(s)); }
int FileSeek(void *s, int64_t offset, int origin) {
  return std::fseek(static_cast<FILE *>(s), static_cast<long>(offset), origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END) == 0 ? 0 : -1;
}
size_t FileRead(void *buffer, size_t element_size, size_t count, void *s) {
  return std::fread(buffer, element_size, count, static_cast<FILE *>(s));
}
int FileEof(void *s) { return std::feof(static_cast<FILE *>(s)) ? -1 : 0; }
int FileIdle(void *) { return 1; }
int FileClose(void *s) { return std::fclose(static_cast<FILE *>(s)) == 0 ? 0 : -1; }
const StreamOps kStdioOps = {FileTell, FileSeek, FileRead, FileEof, FileIdle, FileClose};

}  // namespace

const StreamOps *MemoryStreamOps() { return &kMemOps; }

bool OpenFileStream(const char *path, const StreamOps **ops, void **stream) {
  FILE *f = std::fopen(path, "rb");
  if (!f) return false;
  *ops = &kStdioOps;
  *stream = f;
  return true;
}

uint8_t *ReadWholeFile(const char *path, uint32_t *size, bool *open_failed) {
  const StreamOps *ops;
  void *stream;
  *open_failed = false;
  if (!OpenFileStream(path, &ops, &stream)) {
    *open_failed = true;
    return nullptr;
  }
  uint8_t *data = nullptr;
  int64_t length = -1;
  if (ops->seek(stream, 0, 2) == 0) length = ops->tell(stream);
  if (length >= 0 && length < 0x7FFFFFFF && ops->seek(stream, 0, 0) == 0) {
    data = static_cast<uint8_t *>(FERRO_ALLOC(static_cast<size_t>(length) + 1));
    if (data && ops->read(data, 1, static_cast<size_t>(length), stream) != static_cast<size_t>(length)) {
      FERRO_FREE(data);
      data = nullptr;
    }
  }
  ops->close(stream);
  *size = static_cast<uint32_t>(length < 0 ? 0 : length);
  return data;
}

}  // namespace ferro
