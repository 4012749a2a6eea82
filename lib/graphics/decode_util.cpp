// decode_util.cpp - shared pieces of the image readers.
#include "graphics/decode_util.h"

#include <cstring>

#include "core/memory.h"
#include "graphics/decode.h"

namespace ferro {

namespace {
constexpr long long kMaxPixels = static_cast<long long>(kMaxImageDimension) * kMaxImageDimension;
long long g_pixel_limit = kMaxPixels;
}  // namespace

void SetDecodePixelLimit(long long pixels) {
  g_pixel_limit = pixels < 1 || pixels > kMaxPixels ? kMaxPixels : pixels;
}

long long DecodePixelLimit() { return g_pixel_limit; }

namespace decode {

int64_t StreamLength(const Input &in) {
  const int64_t here = in.ops->tell(in.stream);
  if (here < 0 || in.ops->seek(in.stream, 0, 2) != 0) return -1;
  const int64_t end = in.ops->tell(in.stream);
  if (in.ops->seek(in.stream, here, 0) != 0) return -1;
  return end;
}

bool SeekTo(const Input &in, int64_t position) {
  return position >= 0 && in.ops->seek(in.stream, position, 0) == 0 && in.ops->tell(in.stream) == position;
}

size_t ReadSome(const Input &in, void *buffer, size_t n) {
  if (n == 0) return 0;
  const size_t got = in.ops->read(buffer, 1, n, in.stream);
  return got > n ? n : got;
}

bool ReadExact(const Input &in, void *buffer, size_t n) { return ReadSome(in, buffer, n) == n; }

uint8_t *ReadBlock(const Input &in, int64_t position, size_t n) {
  const int64_t length = StreamLength(in);
  if (length < 0 || position < 0 || position > length || static_cast<uint64_t>(length - position) < n) return nullptr;
  if (!SeekTo(in, position)) return nullptr;
  auto *block = static_cast<uint8_t *>(FERRO_ALLOC(n ? n : 1));
  if (!block) return nullptr;
  if (!ReadExact(in, block, n)) {
    FERRO_FREE(block);
    return nullptr;
  }
  return block;
}

bool SizeAllowed(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxImageDimension && height <= kMaxImageDimension &&
         width * height <= g_pixel_limit;
}

bool AllocImage(GraphImage *out, int64_t width, int64_t height, int64_t pitch, int pixel_bytes, bool zero) {
  memset(out, 0, sizeof *out);
  if (!SizeAllowed(width, height) || pitch < width * pixel_bytes || pitch > width * 8 + 64) return false;
  const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
  void *data = zero ? FERRO_ALLOC_ZERO(bytes) : FERRO_ALLOC(bytes);
  if (!data) return false;
  out->Width = static_cast<int32_t>(width);
  out->Height = static_cast<int32_t>(height);
  out->Pitch = static_cast<int32_t>(pitch);
  out->GraphData = data;
  return true;
}

void FreeImage(GraphImage *image) {
  FERRO_FREE(image->GraphData);
  memset(image, 0, sizeof *image);
}

}  // namespace decode
}  // namespace ferro
