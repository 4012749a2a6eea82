// decode.cpp - the decoder chain and its ways in.
#include "graphics/decode.h"

#include <cstring>

#include "core/file.h"
#include "core/log.h"
#include "core/memory.h"

namespace ferro {

namespace {

using Reader = int (*)(ByteSpan, GraphImage *);

// The order matters where signatures are weak: TGA has none at all, so it
// comes after every format that has one.
constexpr Reader kReaders[] = {DecodeBmp, DecodeJpeg, DecodePng, DecodeBgra, DecodeTga, DecodeDds};

// Reads the stream whole and decodes it; `name` (may be null) says in the
// log which file was too long.
int DecodeWholeStream(const StreamOps *ops, void *stream, const char *name, GraphImage *out) {
  memset(out, 0, sizeof *out);
  int64_t length = -1;
  uint8_t *bytes = ReadWholeStream(ops, stream, kMaxImageFileBytes, &length);
  if (!bytes) {
    if (length >= 0 && static_cast<uint64_t>(length) > kMaxImageFileBytes) {
      WriteLogLine("画像ファイルが大きすぎるため読み込みません%s%s (%lld バイト、読み込めるのは %llu バイトまで)",
                   name ? " : " : "", name ? name : "", static_cast<long long>(length),
                   static_cast<unsigned long long>(kMaxImageFileBytes));
    }
    return -1;
  }
  const int result = DecodeImage(ByteSpan{bytes, static_cast<size_t>(length)}, out);
  FERRO_FREE(bytes);
  return result;
}

}  // namespace

int DecodeImage(ByteSpan bytes, GraphImage *out) {
  memset(out, 0, sizeof *out);
  for (Reader read : kReaders) {
    if (read(bytes, out) == 0) return 0;
  }
  return -1;
}

int DecodeImage(const StreamOps *ops, void *stream, GraphImage *out) {
  return DecodeWholeStream(ops, stream, nullptr, out);
}

int DecodeImagePath(const char *path, GraphImage *out) {
  memset(out, 0, sizeof *out);
  if (!path) return -1;
  const FileValue file = FileOpen(path);
  if (!file) return -1;
  void *stream = reinterpret_cast<void *>(file);
  const int result = DecodeWholeStream(&kFileStreamOps, stream, path, out);
  kFileStreamOps.close(stream);
  return result;
}

int DecodeImageMemory(const void *data, size_t size, GraphImage *out) {
  return DecodeImage(ByteSpan{static_cast<const uint8_t *>(data), data ? size : 0}, out);
}

}  // namespace ferro
