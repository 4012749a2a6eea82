// sound_file.cpp - how sound loading reaches files (through the library's
// file layer, so archives work too) and memory blocks.
#include "core/file.h"
#include "core/memory.h"
#include "sound/sound_internal.h"

namespace ferro {

bool OpenFileStream(const char *path, const StreamOps **ops, void **stream) {
  const FileValue file = FileOpen(path);
  if (!file) return false;
  *ops = &kFileStreamOps;
  *stream = reinterpret_cast<void *>(file);
  return true;
}

uint8_t *ReadWholeFile(const char *path, uint32_t *size, bool *open_failed) {
  const StreamOps *ops;
  void *stream;
  *open_failed = false;
  *size = 0;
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
  if (data) *size = static_cast<uint32_t>(length);
  return data;
}

}  // namespace ferro
