// sound_file.cpp - how sound loading reaches files (through the library's
// file layer, so archives work too) and memory blocks.
#include "core/file.h"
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
  // The size goes out as 32 bits.
  int64_t length = -1;
  uint8_t *data = ReadWholeStream(ops, stream, 0x7FFFFFFE, &length);
  ops->close(stream);
  if (data) *size = static_cast<uint32_t>(length);
  return data;
}

}  // namespace ferro
