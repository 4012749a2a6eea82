// decode.cpp - the decoder chain.
#include "graphics/decode.h"

#include <cstring>

#include "core/file.h"

namespace ferro {

namespace {

using Reader = int (*)(const StreamOps *, void *, GraphImage *);

// The order matters where signatures are weak: TGA has none at all, so it
// comes after every format that has one.
constexpr Reader kReaders[] = {DecodeBmp, DecodeJpeg, DecodePng, DecodeBgra, DecodeTga, DecodeDds};

}  // namespace

int DecodeImage(const StreamOps *ops, void *stream, GraphImage *out) {
  memset(out, 0, sizeof *out);
  for (Reader read : kReaders) {
    if (ops->seek(stream, 0, 0) != 0) return -1;
    if (read(ops, stream, out) == 0) return 0;
  }
  return -1;
}

int DecodeImagePath(const char *path, GraphImage *out) {
  memset(out, 0, sizeof *out);
  if (!path) return -1;
  const FileValue file = FileOpen(path);
  if (!file) return -1;
  void *stream = reinterpret_cast<void *>(file);
  const int result = DecodeImage(&kFileStreamOps, stream, out);
  kFileStreamOps.close(stream);
  return result;
}

int DecodeImageMemory(const void *data, size_t size, GraphImage *out) {
  MemoryStream stream = MakeMemoryStream(data, size);
  return DecodeImage(&kMemoryStreamOps, &stream, out);
}

}  // namespace ferro
